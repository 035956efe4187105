// ResponseFilesTest.cpp — response files written and read back byte for byte, masked values,
// the writes a response file may not make, the load step's missing and unreadable files, the
// page properties' keys, and setup.ini.
#include <zavrel/driver/CommandLineOptionUtil.h>
#include <zavrel/driver/ResponseFilePropertyParser.h>
#include <zavrel/driver/ResponseFiles.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/SimplePropertyProvider.h>

#include <zavrel/shared/StringConversion.h>

#include "DriverTestSupport.h"
#include "LogCapture.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The trailer has no line break at its end, so it closes the written file exactly. Its ### lines
// hold no equals sign and are skipped on reading, while the last line is an assignment and comes
// back as a property named features.
const std::string kTrailer = "### Available features\n### ------------------\n### core\nfeatures=core";

// The tests name files by C: paths and check them through host(), which gives the same file's
// place under the temporary root. gtest builds a fresh fixture for each test, so neither files nor
// declared attributes carry over from one test to the next.
class ResponseFilesTest : public ::testing::Test {
protected:
    // The drive folder has to exist before a test puts a file straight into C:\, and an empty
    // relative path names that folder itself.
    ResponseFilesTest() { fs::create_directories(host("")); }
    fs::path host(const std::string& relative) const { return root_.path() / "drives" / "c" / relative; }

    // The bank the pages left and the attributes their declarations give.
    std::shared_ptr<BasicPropertyBank> pageBank() {
        auto bank = std::make_shared<BasicPropertyBank>();
        bank->setValue(L"InstallDir", L"C:\\Program Files\\Tool\\");
        bank->setValue(L"Password", L"s3cret");
        bank->setValue(L" spaced name ", L" both ends ");
        // The equals sign alone would do no harm, since a line is split at its first one. It is
        // the carriage return that keeps this property out of the file.
        bank->setValue(L"Expression", L"a=b\rc");
        bank->setValue(L"Empty", L"");
        bank->setValue(L"Stadt", L"M\u00fcnchen \u6771\u4eac");
        // This id gets no declare() call below. The writer then cannot tell whether the value is
        // secret and masks it, which the first test checks.
        bank->setValue(L"Undeclared", L"visible?");
        attributes_->declare(L"InstallDir", false, L"Where the tool goes");
        // The true flag marks the property as hidden: its description is still written, but its
        // value becomes a row of asterisks.
        attributes_->declare(L"Password", true, L"The service password");
        attributes_->declare(L" spaced name ", false);
        attributes_->declare(L"Expression", false);
        attributes_->declare(L"Empty", false);
        attributes_->declare(L"Stadt", false, L"Ort");
        return bank;
    }

    testsupport::TempSystemRoot root_;
    std::shared_ptr<drivertest::TableAttributes> attributes_ = std::make_shared<drivertest::TableAttributes>();
};

// A round trip: write the bank, read the file, write again from what was read, and compare the two
// files as bytes. Any trimming, reordering or change of encoding on either side would make them
// differ.
TEST_F(ResponseFilesTest, AWrittenFileReadsBackAndWritesAgainByteForByte) {
    testsupport::LogCapture log;
    ResponseFileWriter first(L"C:\\answers.txt");
    ASSERT_TRUE(first.Write(pageBank(), attributes_, nullptr, PocoWrapper::toWide(kTrailer)));
    const std::string written = testsupport::readFile(host("answers.txt"));
    // Entries come sorted by id, not in the order the bank was filled, so the id that starts with
    // a blank leads. Each entry ends with an empty line, a description goes above its assignment
    // as a ### line, and a property without a description gets none.
    EXPECT_EQ(written,
              " spaced name = both ends \n\n"
              "Empty=\n\n"
              "### Where the tool goes\nInstallDir=C:\\Program Files\\Tool\\\n\n"
              "### The service password\nPassword=********\n\n"
              "### Ort\nStadt=M\xc3\xbcnchen \xe6\x9d\xb1\xe4\xba\xac\n\n"
              "Undeclared=********\n\n" + kTrailer);
    EXPECT_TRUE(log.contains("ResponseFileWriter: Writing to file \"C:\\answers.txt\" ..."));
    EXPECT_TRUE(log.contains("Error: ResponseFileWriter: Could not retrieve property attributes for property "
                             "'Undeclared'.  Writing as hidden."));
    // A carriage return ends a line wherever it stands, so a value holding one cannot be read back.
    EXPECT_TRUE(log.contains("ResponseFileWriter: Property 'Expression' is left out: its value holds a line break."));
    EXPECT_TRUE(log.contains("ResponseFileWriter: Completed successfully."));
    // The log is captured from before the write, so this covers the writer's messages as well as
    // its file.
    EXPECT_FALSE(log.contains("s3cret"));
    // The new content is first built in a file beside the target with .part added to its name, and
    // a successful write must not leave that file behind.
    EXPECT_FALSE(fs::exists(host("answers.txt.part")));

    ResponseFilePropertyParser reader(L"C:\\answers.txt");
    reader.Parse();
    const auto read = reader.GetPropertyBank();
    // The value ends in a backslash, which is kept as it stands: the format has no escape
    // character, so the line break after it still ends the line.
    EXPECT_EQ(read->getValue(L"InstallDir"), L"C:\\Program Files\\Tool\\");
    EXPECT_EQ(read->getValue(L" spaced name "), L" both ends ");
    EXPECT_EQ(read->getProperty(L"Expression"), nullptr);
    EXPECT_EQ(read->getValue(L"Stadt"), L"M\u00fcnchen \u6771\u4eac");
    EXPECT_EQ(read->getValue(L"features"), L"core");
    // A masked value is no value: the hidden property counts as not given.
    EXPECT_EQ(read->getProperty(L"Password"), nullptr);
    EXPECT_EQ(read->getProperty(L"Undeclared"), nullptr);
    EXPECT_TRUE(log.contains("Response file value of Password is masked; the property counts as not given."));

    // Written again from what was read (the masked ones as the first run had them), the bytes agree.
    read->setValue(L"Password", L"another secret");
    read->setValue(L"Undeclared", L"x");
    // The features property came from the trailer, which is passed to the second write again. Left
    // in the bank, it would be written a second time as an entry of its own, and the bytes would
    // differ.
    auto withoutFeatures = std::make_shared<BasicPropertyBank>();
    const auto readIds = read->getPropertyIds();
    for (const auto& id : *readIds)
        if (id != L"features") withoutFeatures->setProperty(read->getProperty(id));
    ResponseFileWriter second(L"C:\\again.txt");
    ASSERT_TRUE(second.Write(withoutFeatures, attributes_, nullptr, PocoWrapper::toWide(kTrailer)));
    EXPECT_EQ(testsupport::readFile(host("again.txt")), written);
}

TEST_F(ResponseFilesTest, ReadingKeepsBlanksDropsOneCarriageReturnAndLetsTheLastLineWin) {
    // One carriage return before the line feed belongs to the line ending, but blanks around the
    // equals sign belong to the name and the value: the first line gives the name "a " and the
    // value " 1 ". The last line has no line ending and must still be read.
    testsupport::writeFile(host("r.txt"), "a = 1 \r\nb=x\r\r\nb=y\r\n### c=comment\n\nno assignment\r\nlast=end");
    ResponseFilePropertyParser reader(L"C:\\r.txt");
    reader.Parse();
    const auto bank = reader.GetPropertyBank();
    EXPECT_EQ(bank->getValue(L"a "), L" 1 ");
    EXPECT_EQ(bank->getValue(L"b"), L"y");
    // A line starting with ### is no comment to the reader as such. It is skipped only when it has
    // no equals sign, so this one gives a property whose name includes the ### marks.
    EXPECT_EQ(bank->getValue(L"### c"), L"comment");
    EXPECT_EQ(bank->getValue(L"last"), L"end");
    // The four ids are "a ", b, "### c" and last. The repeated b counts once, and the empty line
    // and the one without an equals sign add nothing.
    EXPECT_EQ(bank->getPropertyIds()->size(), 4u);
}

// The first half covers targets that must be refused: a text file without assignments, a folder
// and a symbolic link. The second half replaces a real response file and checks the values that
// must stay out of it.
TEST_F(ResponseFilesTest, AWriteNeverReplacesWhatIsNoResponseFileNorWritesWhatCannotBeReadBack) {
    testsupport::writeFile(host("notes.txt"), "Dear diary,\nno assignments here.\n");
    fs::create_directories(host("folder.txt"));
    testsupport::writeFile(host("target.txt"), "precious");
    fs::create_symlink(host("target.txt"), host("link.txt"));
    // A single assignment line is what sets this file apart from notes.txt and lets the writer
    // replace it.
    testsupport::writeFile(host("old.txt"), "### earlier run\nInstallDir=C:\\Old\\\n\n");
    const auto bank = pageBank();
    for (const char* name : {"notes.txt", "folder.txt", "link.txt"}) {
        SCOPED_TRACE(name);
        testsupport::LogCapture log;
        // is_regular_file follows links, so for link.txt this reads the content of target.txt. The
        // folder gives an empty string and is not compared later.
        const std::string before = fs::is_regular_file(host(name)) ? testsupport::readFile(host(name)) : "";
        ResponseFileWriter writer(L"C:\\" + std::wstring(name, name + std::strlen(name)));
        EXPECT_FALSE(writer.Write(bank, attributes_, nullptr, L""));
        EXPECT_TRUE(log.contains("ResponseFileWriter: Error creating the file."));
        if (fs::is_regular_file(host(name))) {
            EXPECT_EQ(testsupport::readFile(host(name)), before);
        }
    }
    EXPECT_EQ(testsupport::readFile(host("target.txt")), "precious");

    // An earlier response file is replaced; a value that would add a line of its own is left out.
    bank->setValue(L"Injected", L"x\nInstallDir=C:\\Elsewhere\\");
    // Written out, this carriage return would merge with the line ending and be dropped on
    // reading, so the value would come back as a plain x.
    bank->setValue(L"Trailing", L"x\r");
    bank->setValue(L"CarriageInjected", L"x\rInstallDir=C:\\Elsewhere\\");
    // The length is given because a string built from the literal alone would stop at the NUL and
    // hold just the a.
    bank->setValue(L"Nul", std::wstring(L"a\0b", 3));
    // The value alone fills the permitted line length, so the five characters of "Long=" take the
    // line over it.
    bank->setValue(L"Long", std::wstring(ResponseFileLimits::kMaxLineBytes, L'v'));
    // They are declared as not hidden so that the values themselves are at stake. An undeclared id
    // would be written masked.
    for (const wchar_t* id : {L"Injected", L"Trailing", L"CarriageInjected", L"Nul", L"Long"}) attributes_->declare(id, false);
    testsupport::LogCapture log;
    ResponseFileWriter writer(L"C:\\old.txt");
    // Leaving a property out is logged but is no failure: the other properties are written and the
    // call answers true.
    EXPECT_TRUE(writer.Write(bank, attributes_, nullptr, L""));
    const std::string written = testsupport::readFile(host("old.txt"));
    // Both injected values carry this folder name, so its absence shows that neither put a second
    // InstallDir line into the file.
    EXPECT_EQ(written.find("Elsewhere"), std::string::npos);
    EXPECT_EQ(written.find("Trailing"), std::string::npos);
    EXPECT_TRUE(log.contains("ResponseFileWriter: Property 'Injected' is left out: its value holds a line break."));
    EXPECT_TRUE(log.contains("ResponseFileWriter: Property 'Trailing' is left out: its value holds a line break."));
    EXPECT_TRUE(log.contains("ResponseFileWriter: Property 'CarriageInjected' is left out: its value holds a line break."));
    EXPECT_TRUE(log.contains("ResponseFileWriter: Property 'Nul' is left out: it holds a NUL character."));
    EXPECT_TRUE(log.contains("ResponseFileWriter: Property 'Long' is left out: its line would be longer than 131072 bytes."));
    for (const char* id : {"CarriageInjected", "Nul", "Long"}) EXPECT_EQ(written.find(id), std::string::npos) << id;
}

// A response file its owner kept private stays private when a run writes it again: the new
// file takes the old one's permissions before any value is written into it.
TEST_F(ResponseFilesTest, ARewrittenResponseFileKeepsItsPermissions) {
    // Two different modes are tried because a writer that gave its files one fixed mode could pass
    // with one of them, but not with both.
    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
        SCOPED_TRACE(static_cast<int>(mode));
        testsupport::writeFile(host("private.txt"), "InstallDir=C:\\Old\\\n");
        fs::permissions(host("private.txt"), mode);
        ResponseFileWriter writer(L"C:\\private.txt");
        ASSERT_TRUE(writer.Write(pageBank(), attributes_, nullptr, L""));
        // The description stands only in the newly written text, so finding it proves that the
        // file was replaced and that the old one, with its old mode, was not simply left in place.
        EXPECT_NE(testsupport::readFile(host("private.txt")).find("Where the tool goes"), std::string::npos);
        EXPECT_EQ(fs::status(host("private.txt")).permissions(), mode);
    }
}

TEST_F(ResponseFilesTest, AWriteThatFailsLeavesTheEarlierFile) {
    // Every name the new file could take beside the old one is taken.
    testsupport::writeFile(host("answers.txt"), "InstallDir=C:\\Old\\\n");
    testsupport::writeFile(host("answers.txt.part"), "");
    // With the plain .part name this blocks 100 names, the numbered ones running from 1 to 99. If
    // the writer tried more names than these, it would find a free one and the write would
    // succeed.
    for (int i = 1; i < 100; ++i) testsupport::writeFile(host("answers.txt.part." + std::to_string(i)), "");
    testsupport::LogCapture log;
    ResponseFileWriter writer(L"C:\\answers.txt");
    EXPECT_FALSE(writer.Write(pageBank(), attributes_, nullptr, L""));
    EXPECT_EQ(testsupport::readFile(host("answers.txt")), "InstallDir=C:\\Old\\\n");
    EXPECT_TRUE(log.contains("Error: ResponseFileWriter: Exception caught: cannot create a temporary file beside "));
    EXPECT_FALSE(log.contains("Completed successfully"));
}

// Giving no option is not an error, so the loader must not answer null here: null stands for a
// file that was asked for and could not be used.
TEST_F(ResponseFilesTest, LoadingGivesTheEmptyProviderWithoutTheOptionAndTheFileWithIt) {
    auto dialogs = std::make_shared<drivertest::RecordingDialogs>();
    const auto data = std::make_shared<InstallData>(L"C:\\Zavrel\\", L"C:\\Media\\", dialogs);
    bool ok = false;
    const auto without = CommandLineOptionUtil::BuildOptionTable({L"Zavrel", L"-q"}, ok, dialogs);
    ASSERT_TRUE(ok);
    const auto empty = LoadResponseFile(*without, data, READ_RESPONSE_FILE);
    ASSERT_NE(empty, nullptr);
    // The shared instance itself is expected, so a caller can tell by comparing pointers that no
    // response file was given.
    EXPECT_EQ(empty, EmptyPropertyProvider::GetInstance());

    testsupport::writeFile(host("r.txt"), "InstallDir=C:\\Tool\\\n");
    const auto with = CommandLineOptionUtil::BuildOptionTable({L"Zavrel", L"-r", L"C:\\r.txt"}, ok, dialogs);
    ASSERT_TRUE(ok);
    testsupport::LogCapture log;
    EXPECT_EQ(LoadResponseFile(*with, data, READ_RESPONSE_FILE)->getValue(L"InstallDir"), L"C:\\Tool\\");
    EXPECT_TRUE(log.contains("Using response file: C:\\r.txt"));
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(ResponseFilesTest, AnUnreadableResponseFileShowsAMessageAndEndsTheRunThroughItsHandlers) {
    // One file that cannot be opened, one whose reads fail (the memory file of the reader's own
    // process reads nothing at its start).
    testsupport::writeFile(host("closed.txt"), "InstallDir=C:\\Tool\\\n");
    ::chmod(host("closed.txt").c_str(), 0);
    // Opening this link succeeds, and only the read from offset 0 fails, because nothing is mapped
    // at that address. That reaches the reader's handling of failed reads rather than of a failed
    // open.
    fs::create_symlink("/proc/self/mem", host("failing.txt"));
    for (const char* name : {"closed.txt", "failing.txt"}) {
        SCOPED_TRACE(name);
        // As root the closed file can be opened in spite of its mode, so that case proves nothing
        // and is passed over. The failing read is still tested.
        if (std::string(name) == "closed.txt" && ::access(host(name).c_str(), R_OK) == 0) continue;  // root reads all
        auto dialogs = std::make_shared<drivertest::RecordingDialogs>();
        const auto data = std::make_shared<InstallData>(L"C:\\Zavrel\\", L"C:\\Media\\", dialogs);
        bool ok = false;
        const std::wstring file = L"C:\\" + std::wstring(name, name + std::strlen(name));
        const auto parser = CommandLineOptionUtil::BuildOptionTable({L"Zavrel", L"-cache", file}, ok, dialogs);
        ASSERT_TRUE(ok);
        testsupport::LogCapture log;
        // Unlike a file that does not exist, which gives null, an unreadable one ends in an
        // exception, and the message must already have been shown once by then. The file is named
        // through -cache here, so that option is covered too.
        EXPECT_THROW(LoadResponseFile(*parser, data, CACHE), ResponseFileReadException);
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].message, L"Could not read the response file " + file + L".");
        EXPECT_TRUE(log.contains("Error: Could not read the response file "));
    }
}

TEST_F(ResponseFilesTest, AMissingResponseFileShowsTheMessageAndAnswersNothing) {
    auto dialogs = std::make_shared<drivertest::RecordingDialogs>();
    const auto data = std::make_shared<InstallData>(L"C:\\Zavrel\\", L"C:\\Media\\", dialogs);
    bool ok = false;
    const auto parser = CommandLineOptionUtil::BuildOptionTable({L"Zavrel", L"-r", L"C:\\missing.txt"}, ok, dialogs);
    ASSERT_TRUE(ok);
    EXPECT_EQ(LoadResponseFile(*parser, data, READ_RESPONSE_FILE), nullptr);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_NE(dialogs->shown[0].message.find(L"C:\\missing.txt"), std::wstring::npos) << dialogs->shown[0].message;
}

TEST_F(ResponseFilesTest, AResponseFileThatCannotBeUsedShowsWhyAndAnswersNothing) {
    // The byte FC is a u with two dots in Latin-1 but cannot occur in UTF-8. The first line is
    // valid, yet the file is refused as a whole rather than read up to the bad line.
    testsupport::writeFile(host("latin1.txt"), "InstallDir=C:\\Tool\\\nStadt=M\xfcnchen\n");
    auto dialogs = std::make_shared<drivertest::RecordingDialogs>();
    const auto data = std::make_shared<InstallData>(L"C:\\Zavrel\\", L"C:\\Media\\", dialogs);
    bool ok = false;
    const auto parser = CommandLineOptionUtil::BuildOptionTable({L"Zavrel", L"-r", L"C:\\latin1.txt"}, ok, dialogs);
    ASSERT_TRUE(ok);
    testsupport::LogCapture log;
    EXPECT_EQ(LoadResponseFile(*parser, data, READ_RESPONSE_FILE), nullptr);
    const std::wstring why = L"The response file cannot be used: C:\\latin1.txt, line 2: the line is not UTF-8 text";
    ASSERT_EQ(dialogs->shown.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix: the
    // message may go on after the reason.
    EXPECT_EQ(dialogs->shown[0].message.rfind(why, 0), 0u) << PocoWrapper::toNarrow(dialogs->shown[0].message);
    EXPECT_TRUE(log.contains("Error: " + PocoWrapper::toNarrow(why)));
}

TEST_F(ResponseFilesTest, PagePropertiesAreWrittenUnderTheirShortNameWhenTheProductDeclaresIt) {
    auto dialogs = std::make_shared<drivertest::RecordingDialogs>();
    const auto data = std::make_shared<InstallData>(L"C:\\Zavrel\\", L"C:\\Media\\", dialogs);
    auto base = std::make_shared<BasicPropertyBank>();
    // The part after the $ is the short name. The resolver maps InstallDir back to this full id,
    // so the short form is written; it has no entry for Port, which therefore keeps its full id.
    base->setValue(L"setup.core.prime-4.0-core$InstallDir", L"C:\\Tool\\");
    base->setValue(L"quenex.db-4.0-core$Port", L"5432");
    base->setValue(L"_$features", L"core");
    data->SetBasePropBank(base);
    auto resolver = std::make_shared<drivertest::TableResolver>();
    resolver->declared[L"InstallDir"] = L"setup.core.prime-4.0-core$InstallDir";
    data->SetPropertyResolver(resolver);
    // The attributes are declared under the short name, and the value still comes out unmasked, so
    // they are looked up by the name that is written.
    attributes_->declare(L"InstallDir", false);
    attributes_->declare(L"quenex.db-4.0-core$Port", false);

    auto page = std::make_shared<PropertyStackElementList>();
    for (const wchar_t* id : {L"setup.core.prime-4.0-core$InstallDir", L"quenex.db-4.0-core$Port", L"_$features"})
        page->push_back(std::make_shared<PropertyStackElement>(PropertyStackElement{id}));
    // The short name is declared for this property as well, and it still does not appear in the
    // file. Its absence below is therefore not due to a name that could not be resolved.
    resolver->declared[L"features"] = L"_$features";
    // An empty path means that no file is to be written, which is answered with false.
    EXPECT_FALSE(WriteResponseFile(L"", {page}, attributes_, nullptr, nullptr, data));
    ASSERT_TRUE(WriteResponseFile(L"C:\\out.txt", {page}, attributes_, nullptr, nullptr, data));
    EXPECT_EQ(testsupport::readFile(host("out.txt")), "InstallDir=C:\\Tool\\\n\nquenex.db-4.0-core$Port=5432\n\n");
}

TEST_F(ResponseFilesTest, SetupIniGivesTheProductAndTheCachingSwitch) {
    testsupport::LogCapture log;
    EXPECT_EQ(LoadSetupIni(L"C:\\Media\\", false), nullptr);
    EXPECT_TRUE(log.contains("File \"setup.ini\" doesn't exist"));
    // SKIPCACHING has an empty value on purpose: the switch counts as set because the key is
    // there, whatever follows the equals sign.
    testsupport::writeFile(host("Media/setup.ini"), "PRODUCT=quenex.reports-4.0-core-nu\r\nSKIPCACHING=\r\n");
    const auto ini = LoadSetupIni(L"C:\\Media\\", false);
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(ini->getValue(L"PRODUCT"), L"quenex.reports-4.0-core-nu");
    EXPECT_TRUE(IsCachingSkipped(ini));
    EXPECT_TRUE(log.contains("** SKIPCACHING set in setup.ini. Skipping CACHING DUs. Should only be used for debugging "
                             "purposes..."));
    // Started from an install folder, the package's setup.ini is not read.
    const auto fromInstall = LoadSetupIni(L"C:\\Media\\", true);
    // The answer is a provider without the file's values, not null, which stands for a setup.ini
    // that does not exist.
    ASSERT_NE(fromInstall, nullptr);
    EXPECT_FALSE(IsCachingSkipped(fromInstall));
    // The null that LoadSetupIni can answer may be passed straight on, and then caching is not
    // skipped.
    EXPECT_FALSE(IsCachingSkipped(nullptr));
}

}  // namespace
