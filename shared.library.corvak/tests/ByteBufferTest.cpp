// Byte buffers: sharing and copy on write, appends, the writable area, detach, file load,
// mapping, save and delete on release; the immutable view.
#include "CorvakTestSupport.h"

#include <corvak/SImmutableBuffer.h>
#include <corvak/SSimpleBuffer.h>

#include <platform/HostPath.h>

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

using namespace corvaktest;
namespace fs = std::filesystem;

namespace {

// Widens byte by byte without decoding, so paths used in these tests must stay ASCII.
SLibString nameOf(const fs::path& p) {
    const std::string s = p.string();
    std::basic_string<SLibUnit> units(s.begin(), s.end());
    return SLibString(units.c_str());
}

SSimpleBuffer bytes(const std::string& s) {
    return SSimpleBuffer(reinterpret_cast<const unsigned char*>(s.data()), static_cast<unsigned>(s.size()));
}

// An empty buffer converts to a null pointer, which std::string must not be given, hence the test
// first.
std::string text(const SSimpleBuffer& b) {
    const unsigned char* p = b;
    return p ? std::string(reinterpret_cast<const char*>(p), b.getNBytes()) : std::string();
}

// The framework builds the fixture anew for each test, so each one starts with its own temporary
// root and files do not carry over.
class ByteBufferFileTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    fs::path file(const char* name) const { return root.path() / name; }
};

} // namespace

// Follows one block through its life: shared by a copy, separated by the first write, and written
// directly through getBuffer.
TEST(ByteBufferTest, EmptyBufferAndSharing) {
    SSimpleBuffer empty;
    EXPECT_EQ(empty.getNBytes(), 0u);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(static_cast<const unsigned char*>(empty), nullptr);
    EXPECT_EQ(empty.getBuffer(0), nullptr);

    SSimpleBuffer a = bytes("abc");
    SSimpleBuffer b = a;
    // Equal addresses show that copying shares the block. The append that follows must therefore
    // give b a block of its own, or a would change as well.
    EXPECT_EQ(static_cast<const unsigned char*>(a), static_cast<const unsigned char*>(b));
    b.append(reinterpret_cast<const unsigned char*>("d"), 1);
    EXPECT_EQ(text(a), "abc");
    EXPECT_EQ(text(b), "abcd");
    b << 'e';
    EXPECT_EQ(text(b), "abcde");

    // Writing through the writable area of a shared buffer leaves the other copy alone.
    SSimpleBuffer c = a;
    // Asking for 10 bytes keeps the three already there, so writing starts at offset 3. The new
    // bytes count only once releaseBuffer has set the length, here 3 + 3 = 6.
    unsigned char* w = c.getBuffer(10);
    ASSERT_NE(w, nullptr);
    EXPECT_GE(c.getNBytesAllocated(), 10u);
    std::memcpy(w + 3, "xyz", 3);
    c.releaseBuffer(6);
    EXPECT_EQ(text(c), "abcxyz");
    EXPECT_EQ(text(a), "abc");

    {
        // The capture has to exist before the faulty constructor runs. A null pointer with a
        // length of 3 is reported and leaves an empty buffer.
        AssertCapture asserts;
        SSimpleBuffer bad(nullptr, 3);
        EXPECT_TRUE(bad.isEmpty());
        EXPECT_TRUE(asserts.reported("0"));
    }
}

// The first differing byte decides, and length matters only when one text is the start of the
// other: {2} is greater than {1, 2, 3}. The 0xFF row checks that bytes compare as unsigned, since
// a signed 0xFF would be -1 and sort below 1.
TEST(ByteBufferTest, CompareOrdersBytesThenLength) {
    struct Case { const char* a; const char* b; int expected; };
    const Case cases[] = {{"\x01\x02", "\x01\x02\x03", -1}, {"\x02", "\x01\x02\x03", 1}, {"ab", "ab", 0},
                          {"\xff", "\x01", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(bytes(c.a).compare(bytes(c.b)), c.expected);
    }
    EXPECT_TRUE(bytes("ab") == bytes("ab"));
    // A bare pointer carries no length, so only the buffer's own two bytes are compared and the
    // "z" is not looked at.
    EXPECT_TRUE(bytes("ab") == reinterpret_cast<const unsigned char*>("abz"));
    EXPECT_TRUE(bytes("a") < bytes("b"));

    // The same bytes as in the second row above, with the opposite answer: the immutable buffer
    // compares sizes first, so one byte is less than three whatever their values.
    const unsigned char two[] = {2};
    const unsigned char three[] = {1, 2, 3};
    SImmutableBuffer i2(two, 1);
    SImmutableBuffer i3(three, 3);
    EXPECT_TRUE(i2 < i3);  // size first
    EXPECT_EQ(i2.compare(i3), -1);
    EXPECT_EQ(i3.compare(SImmutableBuffer(three, 3)), 0);
}

// Two buffers take the same hundred one-byte appends. The one with a hint of 64 may hold up to 64
// spare bytes, hence the limit of 164, while the other must end at exactly 100.
TEST(ByteBufferTest, AppendGrowsByTheHint) {
    SSimpleBuffer plain;
    SSimpleBuffer hinted;
    const unsigned char byte = 7;
    for (int i = 0; i < 100; ++i) {
        plain.append(&byte, 1);
        hinted.append(&byte, 1, 64);
    }
    EXPECT_EQ(plain.getNBytes(), 100u);
    EXPECT_EQ(plain.getNBytesAllocated(), 100u);  // exact growth without a hint
    EXPECT_EQ(hinted.getNBytes(), 100u);
    EXPECT_GE(hinted.getNBytesAllocated(), 100u);
    EXPECT_LE(hinted.getNBytesAllocated(), 100u + 64u);
    // Equality goes by content, so the different capacities do not matter.
    EXPECT_EQ(plain, hinted);
}

// After detach the caller owns the bytes and must free them with dealloc. As a still uses the
// shared block, b has to hand out a copy; giving away the block itself would leave a with freed
// memory.
TEST(ByteBufferTest, DetachHandsOverAPrivateCopyOfSharedBytes) {
    SSimpleBuffer a = bytes("hello");
    SSimpleBuffer b = a;
    unsigned char* p = b.detach();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 5), "hello");
    EXPECT_NE(p, static_cast<const unsigned char*>(a));
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(text(a), "hello");
    SSimpleBuffer::dealloc(p);
    SSimpleBuffer none;
    EXPECT_EQ(none.detach(), nullptr);
}

TEST_F(ByteBufferFileTest, SaveAndLoad) {
    const fs::path f = file("data.bin");
    // The content is 51 bytes long, fifty "q" and one "!", and the offsets below count on that.
    SSimpleBuffer data = bytes(std::string(50, 'q') + "!");
    ASSERT_TRUE(data.saveToFile(nameOf(f), true));
    EXPECT_FALSE(data.saveToFile(nameOf(f), false));  // exists

    SSimpleBuffer whole;
    ASSERT_TRUE(whole.loadFromFile(nameOf(f), false));
    EXPECT_EQ(whole, data);
    SSimpleBuffer part;
    // Asking for 100 bytes from offset 10 gives the 51 - 10 = 41 that are there; a request past
    // the end is shortened, not refused.
    ASSERT_TRUE(part.loadFromFileEx(nameOf(f), false, false, 10, 100));
    EXPECT_EQ(part.getNBytes(), 41u);
    ASSERT_TRUE(part.loadFromFileEx(nameOf(f), false, false, 50, 1));
    EXPECT_EQ(text(part), "!");
    // Offset 51 is one past the last byte and so out of range. The failed load also drops the "!"
    // that the buffer held from the load before.
    EXPECT_FALSE(part.loadFromFileEx(nameOf(f), false, false, 51, 0));
    EXPECT_TRUE(part.isEmpty());

    SSimpleBuffer missing;
    // A missing file must fail in both ways of loading, read and mapped.
    EXPECT_FALSE(missing.loadFromFile(nameOf(file("missing")), false));
    EXPECT_FALSE(missing.loadFromFile(nameOf(file("missing")), true));

    // An empty buffer saved over a file leaves an empty file, not the old contents.
    ASSERT_TRUE(SSimpleBuffer().saveToFile(nameOf(f), true));
    EXPECT_TRUE(fs::exists(f));
    EXPECT_EQ(fs::file_size(f), 0u);
    EXPECT_FALSE(whole.loadFromFile(nameOf(f), false));  // an empty file is out of range
}

TEST_F(ByteBufferFileTest, SaveMapsWindowsNamesAndNeverWritesThroughALinkOutOfTheMachine) {
    // The machine is one folder of the temporary root; "outside" is its sibling.
    const fs::path machine = root.path() / "machine";
    const fs::path outside = root.path() / "outside";
    // Points the library at the machine folder for the length of this test. Everything under
    // "outside" then lies beyond what a save may touch.
    testsupport::ScopedEnvironmentVariable inMachine("ZAVREL_SYSTEM_ROOT", machine.string().c_str());
    const fs::path driveC = machine / "drives" / "c";
    fs::create_directories(driveC / "buf");
    fs::create_directories(driveC / "real");
    fs::create_directories(outside);
    testsupport::writeFile(outside / "victim.bin", "untouched");
    // Four links for four cases: a folder link leading out, a link to a file that does not exist
    // yet, a link to an existing file outside, and a folder link that stays within the machine and
    // must keep working.
    fs::create_directory_symlink(outside, driveC / "away");
    fs::create_symlink(outside / "new.bin", driveC / "dangling.bin");
    fs::create_symlink(outside / "victim.bin", driveC / "victim.bin");
    fs::create_directory_symlink(driveC / "real", driveC / "inside");

    // The process runs from a scratch folder so a name taken literally would show up there.
    const fs::path scratch = root.path() / "cwd";
    fs::create_directories(scratch);
    const fs::path previous = fs::current_path();
    ASSERT_EQ(::chdir(scratch.c_str()), 0);

    // The field where is the real place the bytes would land. It is checked for refused saves too,
    // so a save that returned false but still created the file would be caught.
    struct Case { const char* name; std::string file; bool saved; fs::path where; };
    const Case cases[] = {
        {"Windows name", "C:\\buf\\saved.bin", true, driveC / "buf" / "saved.bin"},
        {"Windows name in another letter case", "c:\\BUF\\Saved.bin", true, driveC / "buf" / "saved.bin"},
        {"host path inside the machine", (driveC / "buf" / "host.bin").string(), true, driveC / "buf" / "host.bin"},
        {"Windows name below a link inside", "C:\\inside\\f.bin", true, driveC / "real" / "f.bin"},
        {"Windows name below a link out", "C:\\away\\f.bin", false, outside / "f.bin"},
        {"host path below a link out", (driveC / "away" / "g.bin").string(), false, outside / "g.bin"},
        {"dangling link out as the file", "C:\\dangling.bin", false, outside / "new.bin"},
    };
    const SSimpleBuffer data = bytes("payload");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(data.saveToFile(nameOf(c.file), true), c.saved);
        EXPECT_EQ(fs::exists(c.where), c.saved);
        if (c.saved) {
            // Loading goes through the same name as saving, which shows that both resolve it to
            // the same file.
            SSimpleBuffer back;
            EXPECT_TRUE(back.loadFromFile(nameOf(c.file), false));
            EXPECT_EQ(back, data);
        }
    }
    // A link to a file outside is not written through, with or without overwriting.
    EXPECT_FALSE(data.saveToFile(nameOf("C:\\victim.bin"), true));
    EXPECT_FALSE(data.saveToFile(nameOf("C:\\victim.bin"), false));
    EXPECT_EQ(testsupport::readFile(outside / "victim.bin"), "untouched");
    EXPECT_TRUE(fs::is_empty(scratch)) << "a name was taken literally";
    // The working directory belongs to the whole process, so it is put back before the temporary
    // root goes and other tests run.
    ASSERT_EQ(::chdir(previous.c_str()), 0);
}

TEST_F(ByteBufferFileTest, MappedBufferAndDeleteOnRelease) {
    const fs::path f = file("mapped.bin");
    testsupport::writeFile(f, "mapped bytes");
    {
        // A mapping covers the whole file, so a start offset of 1 is refused with a reported
        // assertion.
        SSimpleBuffer m;
        AssertCapture asserts;
        EXPECT_FALSE(m.loadFromFileEx(nameOf(f), true, false, 1, 0));
        EXPECT_TRUE(asserts.reported("startByte==0 && bytesToRead==0"));
    }
    SSimpleBuffer m;
    // The second argument asks for a mapping and the third for the file to be deleted when the
    // storage is released.
    ASSERT_TRUE(m.loadFromFile(nameOf(f), true, true));
    EXPECT_EQ(text(m), "mapped bytes");
    {
        SSimpleBuffer copy = m;
        unsigned char* p = copy.detach();  // mapped: a private copy
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 12), "mapped bytes");
        // The detached copy is ordinary allocated memory, so dealloc frees it and the mapping held
        // by m is not affected.
        SSimpleBuffer::dealloc(p);
        EXPECT_TRUE(copy.isEmpty());
    }
    // With two holders, emptying m releases just one of them, so the file has to remain until
    // second lets go.
    SSimpleBuffer second = m;
    m.empty();
    EXPECT_TRUE(fs::exists(f));  // still held
    // Appending to a mapped view copies it first.
    second << '!';
    EXPECT_EQ(text(second), "mapped bytes!");
    EXPECT_FALSE(fs::exists(f));  // the mapped storage died with its last holder
}

TEST(ByteBufferTest, ImmutableViewsShareTheirOwner) {
    auto* block = static_cast<unsigned char*>(std::malloc(4));
    std::memcpy(block, "wxyz", 4);
    // The buffer takes over the malloc block and frees it, so the test must not. The mode has to
    // match how the memory was made; the new[] array further down uses AdoptArray for that reason.
    SImmutableBuffer whole(block, 4, SImmutableBuffer::AdoptMalloc);
    {
        // A view of two bytes from offset 1, "xy", which keeps the whole block alive by raising
        // its count to 2. Index 2 is just past the view, and a view of 2 bytes from offset 3 would
        // end at 5, past the block's 4, so both throw.
        SImmutableBuffer sub(whole, 1, 2);
        EXPECT_EQ(sub.size(), 2u);
        EXPECT_EQ(sub.at(0), 'x');
        EXPECT_EQ(whole.refcount(), 2);
        EXPECT_THROW(sub.at(2), std::logic_error);
        EXPECT_THROW(SImmutableBuffer(whole, 3, 2), std::logic_error);
    }
    // The count is back to 1, so the view that threw while being built left no reference behind.
    EXPECT_EQ(whole.refcount(), 1);
    SImmutableBuffer copy(whole);
    EXPECT_EQ(copy, whole);
    SImmutableBuffer adopted(new unsigned char[2]{1, 2}, 2, SImmutableBuffer::AdoptArray);
    EXPECT_EQ(adopted.at(1), 2);
}
