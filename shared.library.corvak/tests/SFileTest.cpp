// Files on mapped Windows paths in a temporary system root: opening and its failures, byte and
// text reads and writes, positions past 4 GB, exception texts, error texts, and file locks
// between processes.
#include "CorvakTestSupport.h"

#include <corvak/SFile.h>
#include <corvak/SystemErrors.h>

#include "HostText.h"

#include <platform/LastError.h>

#include "TempSystemRoot.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace corvaktest;
namespace fs = std::filesystem;

namespace {

std::wstring wide(const SLibString& s) { return detail::hostWide(s); }
SLibString lib(const std::wstring& s) { return detail::libFromWide(s); }

// Each test works in C:\data of its own temporary root, and folder() is the host path of that
// folder. SetUp creates it, because opening a file doesn't have to create its parent folders.
class SFileTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    fs::path folder() const { return root.path() / "drives" / "c" / "data"; }
    void SetUp() override { fs::create_directories(folder()); }
};

// Runs f and hands back the SFileException it throws for closer checks. If there is none, the
// failure is recorded and a default exception lets the test go on.
template <class F>
SFileException thrown(F f) {
    try {
        f();
    } catch (const SFileException& e) {
        return e;
    }
    ADD_FAILURE() << "no SFileException";
    return SFileException();
}

} // namespace

TEST_F(SFileTest, OpenFailuresCarryTheirCodesAndTexts) {
    // The constructor with just a path doesn't open anything, so the same object can be used for
    // several attempts.
    SFile file(LT("C:\\data\\missing.txt"));
    // A mode of -1 stands for no mode at all. It is refused with a text of its own, not with a
    // system error.
    SFileException e = thrown([&] { file.open(-1); });
    EXPECT_EQ(e.ErrCode(), SFileException::openError);
    EXPECT_EQ(e.DetailCode(), SFileException::otherError);
    EXPECT_EQ(wide(e.getReason()), L"No file access mode provided.");

    e = thrown([&] { file.open(SFile::readOnly); });
    EXPECT_EQ(e.DetailCode(), SFileException::notFound);
    EXPECT_EQ(e.getErrno(), ENOENT);
    EXPECT_EQ(wide(e.toString()), L"Failed to open the file C:\\data\\missing.txt.  Reason: " + wide(GetErrnoError(ENOENT)));
    // With nothing more to add, the summary is the full text followed by a colon.
    EXPECT_EQ(wide(e.summary()), wide(e.toString()) + L":");
    EXPECT_FALSE(file.isOpened());

    if (geteuid() != 0) {
        std::ofstream(folder() / "ro.txt") << "x";
        fs::permissions(folder() / "ro.txt", fs::perms::owner_read);
        // The constructor with a mode opens at once, so the denied access is thrown from the
        // constructor itself.
        e = thrown([&] { SFile(LT("C:\\data\\ro.txt"), SFile::writeOnly); });
        EXPECT_EQ(e.DetailCode(), SFileException::accessDenied);
    }

    SFile never;
    char byte = 0;
    // The plus turns each lambda into a plain function pointer. Without it the two would have
    // different types and could not stand in one list.
    for (auto op : {+[](SFile& f, char* b) { f.read(b, 1); }, +[](SFile& f, char*) { f.seek(SFile::seekBegin, 0); }}) {
        e = thrown([&] { op(never, &byte); });
        EXPECT_EQ(e.DetailCode(), SFileException::fileNotOpen);
        EXPECT_EQ(wide(e.getReason()), L"File not opened yet.");
    }
    // Closing a file that was never opened must do nothing: an exception here would fail the test.
    never.close();
    EXPECT_EQ(wide(SFileException().toString()), L"Unknown error (exception).  ");
    EXPECT_EQ(SFileException::MapErrno(ENOENT), SFileException::notFound);
    EXPECT_EQ(SFileException::MapErrno(ENOMEM), SFileException::outOfMemory);
    EXPECT_EQ(SFileException::MapErrno(EACCES), SFileException::accessDenied);
    // Error numbers without a mapping of their own end as otherError.
    EXPECT_EQ(SFileException::MapErrno(EIO), SFileException::otherError);
}

TEST_F(SFileTest, BytesTextAndPositions) {
    {
        SFile out(LT("C:\\data\\t\u00e9xt.txt"), SFile::writeOnly | SFile::create | SFile::truncate);
        EXPECT_EQ(out.writeString(SLibString()), 0u);
        // The count is in UTF-8 bytes: 5 for the first line, 6 for the second because of the
        // two-byte letter, 2 for the empty one and 4 for the last make 17.
        EXPECT_EQ(out.writeString(lib(L"one\r\ntw\u00f6\r\n\r\nlast")), 17u);
        out.flush();
    }
    EXPECT_EQ(testsupport::readFile(folder() / "t\u00e9xt.txt"), "one\r\ntw\xc3\xb6\r\n\r\nlast");

    SFile in(LT("C:\\data\\T\u00c9XT.txt"), SFile::readOnly);  // names compare without case
    EXPECT_EQ(in.sizeEx(), 17u);
    EXPECT_EQ(wide(in.readLine()), L"one");
    // readLine consumes the line break without returning it: three letters plus CR and LF put the
    // position at 5.
    EXPECT_EQ(in.getPosition(), 5);
    EXPECT_EQ(wide(in.readLine()), L"tw\u00f6");
    EXPECT_EQ(wide(in.readLine()), L"");
    // An empty line and the end of the file both give an empty text, so eof has to tell them
    // apart.
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(wide(in.readLine()), L"last");
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(wide(in.readLine()), L"");
    EXPECT_TRUE(in.readString().isEmpty());
    in.seekToBegin();
    EXPECT_EQ(wide(in.readString()), L"one\r\ntw\u00f6\r\n\r\nlast");
    in.seek(SFile::seekBegin, 5);
    char bytes[4] = {};
    EXPECT_EQ(in.read(bytes, 3), 3);
    // read works on bytes: three of them from position 5 end in the middle of the two-byte letter.
    EXPECT_EQ(std::string(bytes, 3), "tw\xc3");

    // Sparse positions beyond 4 GB need the 64-bit forms; the 32-bit seek refuses them.
    SFile big(LT("C:\\data\\sparse.bin"), SFile::readAndWrite | SFile::create);
    // The position is 5 GB + 7 bytes, more than 32 bits can hold. One byte written there makes the
    // size far + 1, and the gap before it takes hardly any disk space.
    const int64_t far = (int64_t(5) << 30) + 7;
    EXPECT_EQ(big.seekEx(SFile::seekBegin, far), far);
    EXPECT_EQ(big.write("z", 1), 1);
    EXPECT_EQ(big.sizeEx(), uint64_t(far) + 1);
    EXPECT_EQ(big.getPositionEx(), far + 1);
    // getPosition throws when the position doesn't fit its type; a cut-off number would look like
    // a valid one.
    const SFileException e = thrown([&] { big.getPosition(); });
    EXPECT_EQ(e.ErrCode(), SFileException::seekError);
    big.close();
    EXPECT_EQ(big.getFd(), -1);
}

TEST_F(SFileTest, LongPathsAreOpenedThroughTheirLongForms) {
    // The folder path has 8 + 250 = 258 characters, so the file name pushes it over the limit.
    const std::wstring deep = L"C:\\data\\" + std::wstring(250, L'd');
    const std::wstring longPath = deep + L"\\\\file.txt";  // a doubled separator too
    EXPECT_EQ(wide(SFile::longPathForm(lib(longPath))), L"\\\\?\\" + deep + L"\\file.txt");
    const std::wstring share = L"\\\\srv\\share\\" + std::wstring(260, L's');
    EXPECT_EQ(wide(SFile::longPathForm(lib(share))), L"\\\\?\\UNC\\srv\\share\\" + std::wstring(260, L's'));
    const std::wstring shortPath = L"C:\\data\\" + std::wstring(251, L'e');
    // 259 characters is the longest path that stays as it is, since the Windows limit of 260
    // includes the closing zero.
    ASSERT_EQ(shortPath.size(), 259u);
    EXPECT_EQ(wide(SFile::longPathForm(lib(shortPath))), shortPath);

    fs::create_directories(folder() / std::string(250, 'd'));
    SFile file(lib(longPath), SFile::writeOnly | SFile::create);
    EXPECT_EQ(file.write("x", 1), 1);
    EXPECT_TRUE(fs::exists(folder() / std::string(250, 'd') / "file.txt"));
}

TEST_F(SFileTest, ErrorTexts) {
    EXPECT_EQ(wide(GetErrnoError(ENOENT)), L"No such file or directory");
    EXPECT_EQ(wide(GetWin32Error(2)), L"The system cannot find the file specified.\r\n");
    // An unknown code gives an empty text, not an exception.
    EXPECT_TRUE(GetWin32Error(999999).isEmpty());
    platform::setLastError(5);
    // The code -1 asks for the text of the last error, set to 5 on the line before.
    EXPECT_EQ(wide(GetWin32Error(static_cast<unsigned long>(-1))), L"Access is denied.\r\n");
    // An HRESULT of the form 0x8007xxxx carries a Win32 code in its low 16 bits, here 5.
    EXPECT_EQ(wide(GetCOMError(static_cast<long>(0x80070005))), L"Access is denied.\r\n");
    EXPECT_EQ(wide(GetCOMError(2)), wide(GetWin32Error(2)));
}

TEST_F(SFileTest, LocksBetweenProcesses) {
    const SLibString path(LT("C:\\data\\job.lock"));
    const fs::path host = folder() / "job.lock";
    // With 0 as the third argument lock gives up, although nobody holds the lock.
    EXPECT_EQ(SFileLock(path, 3, 0).lock(), SFileLock::gaveUp);

    {
        SFileLock mine(path, 3, 5);
        ASSERT_EQ(mine.lock(), SFileLock::done);
        // The lock file holds the process id of its holder and a line break, which is how others
        // can tell whether the holder still lives.
        EXPECT_EQ(testsupport::readFile(host), std::to_string(getpid()) + "\n");
        // A live holder keeps its lock whatever the stale limit: a second holder gives up.
        SFileLock other(path, 1, 3, false);
        EXPECT_EQ(other.lock(), SFileLock::gaveUp);
        EXPECT_TRUE(fs::exists(host));
    }
    EXPECT_FALSE(fs::exists(host));  // released on destruction

    // A lock file left by a process that is gone is removed at once.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        SFileLock held(path, 3, 5, false);
        // _exit skips the destructor of held, so the lock file stays behind as it would after a
        // crash.
        _exit(held.lock() == SFileLock::done ? 0 : 1);
    }
    int status = 0;
    // The wait also reaps the child. Until then its process id would still exist, and the holder
    // would look alive.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(fs::exists(host));
    SFileLock after(path, 50, 5);
    // The result tells a lock taken over from a dead holder apart from a plain success.
    EXPECT_EQ(after.lock(), SFileLock::lockedAfterStale);
    EXPECT_EQ(after.unlock(), SFileLock::done);

    // A lock file without a readable holder is stale once unchanged for the stale limit.
    std::ofstream(host).close();
    SFileLock patient(path, 2, 10);
    EXPECT_EQ(patient.lock(), SFileLock::lockedAfterStale);

    // The file replaced by another holder is not ours to remove.
    fs::remove(host);
    std::ofstream(host) << "1\n";
    // unlock compares the file with what this lock wrote. The id 1 belongs to another process, so
    // the file must stay, and a file that has vanished is answered in the same way.
    EXPECT_EQ(patient.unlock(), SFileLock::notOurs);
    EXPECT_TRUE(fs::exists(host));
    fs::remove(host);
    EXPECT_EQ(patient.unlock(), SFileLock::notOurs);

    SFileLock gaveUp(path, 1, 0, true);
    std::ofstream(host) << "1\n";
    EXPECT_EQ(gaveUp.lock(), SFileLock::gaveUp);
}
