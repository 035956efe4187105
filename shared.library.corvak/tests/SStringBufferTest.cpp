// SStringBufferTest.cpp — the shared copy-on-write buffer: empty strings, sharing, growth,
// editing by position and the 32-bit size limit.
#include <corvak/SStringClasses.h>

#include "CorvakTestSupport.h"

#include <memory>
#include <new>
#include <thread>

namespace {

using namespace corvaktest;

// Null, empty literal and default construction must end on one static block whose count stays at
// -1, so copies and destructors have nothing to raise, lower or free there. The pointer conversion
// still yields a readable terminator.
TEST(SStringBufferTest, EmptyStringsShareTheStaticBuffer) {
    const SWCharString fromNull(static_cast<const char16_t*>(nullptr));
    const SWCharString fromEmpty(u"");
    const SWCharString byDefault;
    for (const SWCharString* s : {&fromNull, &fromEmpty, &byDefault}) {
        EXPECT_TRUE(WProbe::onEmptyBuffer(*s));
        EXPECT_EQ(WProbe::count(*s), -1);  // never counted
        EXPECT_EQ(*static_cast<const char16_t*>(*s), u'\0');
    }
    EXPECT_EQ(WProbe::header(fromNull), WProbe::header(byDefault));
    SAnsiString copy(SAnsiString{});
    EXPECT_TRUE(AProbe::onEmptyBuffer(copy));
}

// Capacity counts units including the terminator: five letters plus 33 gives 38, of which 32 stay
// free for later appends.
TEST(SStringBufferTest, NewBufferCarriesThirtyTwoSpareUnits) {
    const SWCharString s(u"hello");
    EXPECT_EQ(WProbe::capacity(s), 5u + 33u);
    EXPECT_EQ(WProbe::count(s), 1);
    // A one-byte character gives 39 here but 34 in the ASCII class (1 + 33), so the multibyte
    // constructor does not size its block by the bytes this character needs.
    SAnsiString one{SAnsiChar('x')};
    EXPECT_EQ(AProbe::capacity(one), 39u);
    SAsciiString single{SAsciiChar('x')};
    EXPECT_EQ(AsciiProbe::capacity(single), 34u);
}

TEST(SStringBufferTest, CopiesShareUntilOneIsChanged) {
    SWCharString a(u"shared text");
    SWCharString b(a);
    EXPECT_EQ(WProbe::header(a), WProbe::header(b));
    EXPECT_EQ(WProbe::count(a), 2);
    // The append finds a count of 2, so b moves to a block of its own and gives up its share. That
    // brings the count seen through a back to 1 and leaves the text of a untouched.
    b += u"!";
    EXPECT_NE(WProbe::header(a), WProbe::header(b));
    EXPECT_EQ(WProbe::count(a), 1);
    EXPECT_TRUE(a == u"shared text");
    EXPECT_TRUE(b == u"shared text!");
}

TEST(SStringBufferTest, EveryEditingMemberCopiesASharedBufferFirst) {
    struct Edit {
        const char* name;
        void (*apply)(SAnsiString&);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Edit.
    // A new editing member needs a row here to be covered.
    const Edit edits[] = {
        {"writable units", [](SAnsiString& s) { AProbe::writable(s)[0] = 'X'; }},
        {"setAt", [](SAnsiString& s) { s.setAt(0u, SAnsiChar('X')); }},
        {"insertChar", [](SAnsiString& s) { s.insertChar(0u, SAnsiChar('X')); }},
        {"deleteChar", [](SAnsiString& s) { s.deleteChar(0u); }},
        {"concat", [](SAnsiString& s) { s += "X"; }},
        {"toUpper", [](SAnsiString& s) { s.toUpper(); }},
        {"setBufferSize", [](SAnsiString& s) { s.setBufferSize(2); }},
        {"trim", [](SAnsiString& s) { s.trim(); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        // The text has outer spaces and lower-case letters so that trim and toUpper have real work
        // to do; on text needing no change they would not prove that the buffer is separated
        // first.
        const SAnsiString original(" abc ");
        SAnsiString copy(original);
        edit.apply(copy);
        EXPECT_EQ(show(original), " abc ");
        // A count of 1 shows that the edited copy left the shared block and also gave back its
        // reference. Without that release the block would outlive both strings.
        EXPECT_EQ(AProbe::count(original), 1);
    }
}

TEST(SStringBufferTest, AssignmentsThatChangeNothing) {
    SWCharString s(u"same");
    // The header address is recorded before the no-op calls, because equal text alone would not
    // reveal a needless reallocation. The sources cover the string itself, its own pointer, null,
    // an empty literal, a NUL character and a zero length.
    const auto* before = WProbe::header(s);
    s = s;
    s = static_cast<const char16_t*>(s);
    s += static_cast<const char16_t*>(nullptr);
    s += u"";
    s += SWChar();
    s.concat(u"ignored", 0);
    EXPECT_EQ(WProbe::header(s), before);
    EXPECT_TRUE(s == u"same");
    EXPECT_EQ(WProbe::count(s), 1);
}

TEST(SStringBufferTest, AssignFromInsideOwnBuffer) {
    SAnsiString s("prefix-tail");
    // The source starts 7 units into the buffer being replaced, just after "prefix-". Those units
    // must be read before the old block is overwritten or freed.
    s = static_cast<const char*>(s) + 7;
    EXPECT_EQ(show(s), "tail");
    SAnsiString t("abc");
    // The source length has to be settled before writing starts: the first appended unit lands on
    // the terminator, so a copy that searched for the end while writing would run past it.
    t += static_cast<const char*>(t);  // appending its own units
    EXPECT_EQ(show(t), "abcabc");
    t += t;
    EXPECT_EQ(show(t), "abcabcabcabc");
}

TEST(SStringBufferTest, GrowthFollowsOwnership) {
    // Sole owner without room: capacity 2L + n + 1.
    SWCharString sole(u"abcde");           // L 5, capacity 38
    sole.setBufferSize(0);                 // room enough: unchanged
    EXPECT_EQ(WProbe::capacity(sole), 38u);
    const std::u16string add(40, u'x');
    // 5 + 40 units and a terminator need 46, more than the 38 available, so the sole owner grows
    // to 2 * 5 + 40 + 1 = 51.
    sole += add.c_str();
    EXPECT_EQ(WProbe::capacity(sole), 2u * 5 + 40 + 1);

    // Shared without room: 2L + n + 33; shared with room: L + n + 33.
    const SWCharString base(u"abcde");
    SWCharString noRoom(base);
    // The same append on a shared block gives 83 instead of 51, because the new block also gets
    // the 32 spare units.
    noRoom += add.c_str();
    EXPECT_EQ(WProbe::capacity(noRoom), 2u * 5 + 40 + 33);
    SWCharString withRoom(base);
    // Seven units would fit in 38, but the block is shared with base, so writing in place would
    // change base too. The new block holds 5 + 2 + 33 = 40 and is not doubled.
    withRoom += u"xy";
    EXPECT_EQ(WProbe::capacity(withRoom), 5u + 2 + 33);

    // From the empty buffer: n + 33.
    SWCharString fromEmpty;
    fromEmpty.concatFromAscii("abc", 3);
    EXPECT_EQ(WProbe::capacity(fromEmpty), 3u + 33);
    EXPECT_TRUE(fromEmpty == u"abc");
}

TEST(SStringBufferTest, ReservationOnAnEmptyString) {
    SWCharString s;
    // Reserving zero units still yields capacity 34, one more than the n + 33 rule for appending
    // would give with n = 0. The text stays empty and still equals a null pointer.
    s.setBufferSize(0);
    EXPECT_EQ(WProbe::capacity(s), 34u);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_TRUE(s == static_cast<const char16_t*>(nullptr));
}

TEST(SStringBufferTest, SizesPastThirtyTwoBitsThrowAndKeepTheValue) {
    SWCharString s(u"kept");
    EXPECT_THROW(s.setBufferSize(0xFFFFFFFFu), std::bad_alloc);
    EXPECT_THROW(s.setBufferSize(0xFFFFFFFEu - 20), std::bad_alloc);
    // 4 + 0xFFFFFFFF wraps to 3, which would seem to fit the existing 37 units. The check must
    // therefore come before the sum is trusted, and before copying, since the source has just
    // three letters.
    EXPECT_THROW(s.concat(u"xyz", 0xFFFFFFFFu), std::bad_alloc);  // length + n wraps 32 bits
    // Here 4 + 0xFFFFFFFB is 0xFFFFFFFF, which does not wrap, yet the request must still be
    // refused. A test for wrap-around alone would let it through.
    EXPECT_THROW(s.concat(u"xyz", 0xFFFFFFFEu - 3), std::bad_alloc);
    EXPECT_TRUE(s == u"kept");
    EXPECT_EQ(WProbe::capacity(s), 4u + 33);

    SAnsiString shared("kept");
    SAnsiString other(shared);
    EXPECT_THROW(other.concat("xyz", 0xFFFFFFFFu), std::bad_alloc);
    EXPECT_EQ(show(other), "kept");
    // The count is still 2, so the failed append threw before giving up its share of the block.
    // Releasing first would leave other without its old value.
    EXPECT_EQ(AProbe::count(shared), 2);
}

TEST(SStringBufferTest, InsertAndDeleteRepointTheIterator) {
    SWCharString s(u"held");
    SWCharString keeper(s);  // shared: the edit moves s to a new buffer
    SWCharString::iterator at = s.begin();
    at += 2;
    // The iterator is taken by reference and repointed: s leaves the block shared with keeper, so
    // the old address would refer to the text of keeper. It keeps offset 2, where the inserted X
    // now stands.
    s.insertChars(at, SWCharString(u"XYZ"));
    EXPECT_TRUE(s == u"heXYZld");
    EXPECT_EQ(at.cursor(), static_cast<const char16_t*>(s) + 2);
    EXPECT_EQ((*at).getChar(), u'X');
    // Deletion leaves the iterator at the same offset, so the next call starts at the l of "held"
    // and cuts the text to "he".
    s.deleteChars(at, 3);
    EXPECT_TRUE(s == u"held");
    s.deleteChars(at, 100);  // past the end: up to the end
    EXPECT_TRUE(s == u"he");
    s.deleteChars(at, 0);
    at = s.end();
    s.deleteChars(at, 5);    // at the end: nothing
    EXPECT_TRUE(s == u"he");
    s.insertChar(0u, SWChar(u'>'));
    // An index beyond the length is treated as the end, so inserting at 99 in a three-unit text
    // appends.
    s.insertChar(99u, SWChar(u'<'));
    EXPECT_TRUE(s == u">he<");
    EXPECT_TRUE(keeper == u"held");
}

TEST(SStringBufferTest, SetAtKeepsTheTextAfterAResizedCharacter) {
    SAnsiString s("a\xC3\xA9z");  // a é z
    const SAnsiChar letterA = *s.begin();
    CharData three{};
    std::memcpy(three.bytes, "\xE2\x82\xAC", 3);  // €
    // Replacing the two-byte é by a three-byte character moves the z one byte to the right;
    // putting the one-byte letter there next moves it two bytes back. The index counts characters,
    // not bytes.
    s.setAt(1u, SAnsiChar(three));
    EXPECT_EQ(show(s), "a\xE2\x82\xAC" "z");
    s.setAt(1u, letterA);
    EXPECT_EQ(show(s), "aaz");
    EXPECT_EQ(s.getTotalBytes(), 4u);

    AssertCapture capture;
    CharData invalid{};
    invalid.bytes[0] = '\xFF';
    // A lone 0xFF byte is no character in UTF-8, so setAt reports it and returns with the text as
    // it was.
    s.setAt(0u, SAnsiChar(invalid));
    EXPECT_EQ(show(s), "aaz");
    EXPECT_TRUE(capture.reported("false", "SString::setAt: Cannot set because c is not a valid character in this locale"));
    SAnsiString::iterator end = s.end();
    s.setAt(end, SAnsiChar('q'));  // the end position holds no character
    EXPECT_EQ(show(s), "aaz");
}

TEST(SStringBufferTest, NulCharactersAppendNothing) {
    SAnsiString s("x");
    s += SAnsiChar();
    CharData rejected{};
    // 0xC3 opens a two-byte sequence that never gets its second byte. Appending the resulting
    // character has the same effect as appending NUL, so no broken byte enters the text.
    rejected.bytes[0] = '\xC3';
    s += SAnsiChar(rejected);
    EXPECT_EQ(show(s), "x");
    const SWCharString fromNul{SWChar()};
    EXPECT_TRUE(WProbe::onEmptyBuffer(fromNul));
}

TEST(SStringBufferTest, LastSharingStringFreesTheBufferOnce) {
    // Under AddressSanitizer a second free or a leak of the shared block fails this test.
    auto first = std::make_unique<SWCharString>(u"owned by many");
    std::vector<SWCharString> copies(16, *first);
    EXPECT_EQ(WProbe::count(*first), 17);
    // The creator goes first, leaving 16 owners, and clearing the vector then drops the last one.
    // The block must survive the first step and be freed in the second, whichever string made it.
    first.reset();
    copies.clear();
    SWCharString empty;
    { SWCharString alsoEmpty(empty); }
    EXPECT_TRUE(WProbe::onEmptyBuffer(empty));
}

TEST(SStringBufferTest, EightThreadsCopyAndChangeOneSharedText) {
    const SWCharString original(u"shared across threads");
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&original, &mismatches, t] {
            for (int i = 0; i < 2000; ++i) {
                SWCharString copy(original);  // counted on another thread at the same time
                SWCharString second;
                second = copy;
                second += u"!";                // the first write gives this copy its own buffer
                if (!(copy == original) || !(second == u"shared across threads!"))
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
    // A lost or doubled count update in the 16,000 rounds would leave a value other than 1 here,
    // even if the texts compared equal.
    EXPECT_EQ(WProbe::count(original), 1);
    EXPECT_TRUE(original == u"shared across threads");
}

} // namespace
