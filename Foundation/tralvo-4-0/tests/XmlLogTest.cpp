// XmlLogTest.cpp — XML log files written by a real device: the document, its records, escaping,
// rotation, and every file parsing with Xerces.
#include "Data.h"
#include "GlfFile.h"
#include "RecordingDevice.h"
#include "TestEnvironment.h"
#include "XmlParse.h"

#include <tralvo/Logger.h>
#include <tralvo/scope/Scope.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>

using namespace Tralvo400;
namespace fs = std::filesystem;

namespace {

// Each test writes through a device confined to an inner block and reads the files after that
// block, when the device is gone and its document is complete.
class XmlLogTest : public testing::Test {
protected:
    // Runs once after the last test of this suite and leaves RecordingDevice as the maker for
    // suites that follow in the same program.
    static void TearDownTestSuite() { Admin::Devices::set_derod_maker(&tralvotest::RecordingDevice::make); }

    // Builds a device that writes XML files to C:\logs and appends where it may. The name becomes
    // part of the file name, so tests use different names to find their own files; a small sizeKb
    // forces rotation.
    std::unique_ptr<Admin::Device> device(const std::string& name, unsigned sizeKb = 1000) {
        Admin::State state;
        state.info.name(name);
        state.info.pullable(false);
        state.config.logfile.logext("xml");
        EXPECT_TRUE(state.config.logfile.logdir("C:\\logs"));
        state.config.logfile.append(true);
        state.config.logfile.size(sizeKb);
        state.config.logfile.keep_num(-1);
        state.config.activation.trace_severity(3);
        return std::make_unique<Admin::Device>(state);
    }
    // Copies the importance, severity, level, scope tag and feature of the base event but binds
    // the result to the given device, so the record goes to that device's file. The device must
    // outlive the event.
    static EventInfo event(Admin::Device& d, const EventInfo& base = M, At at = At()) {
        return EventInfo(base.importance(), base.severity(), base.log_level(), at, nullptr, true, false,
                         base.scope_tag(), base.feature(), &d);
    }
    // Returns the files whose names start with process, device name and "_trace.", sorted by path
    // because directory iteration has no defined order. The host folder is looked up through
    // devices, since C:\logs is a Windows path.
    std::vector<fs::path> files(const std::string& name) {
        std::vector<fs::path> out;
        const std::string stem = file_safe(environment().process_name) + "_" + name + "_trace.";
        for (const auto& e : fs::directory_iterator(devices.host("logs")))
            if (e.path().filename().string().rfind(stem, 0) == 0) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Declared before devices, so echo is off before those are set up and is switched off again
    // only after they are gone.
    tralvotest::QuietEcho quiet;
    tralvotest::GlfDevices devices;
};

}  // namespace

TEST_F(XmlLogTest, RecordsAreMsgElementsWithTheirContextAndEscapedText) {
    {
        auto dev = device("records");
        event(*dev, M, At("src/a.cpp", 12)) << "a < b & \"c\" > d";
        event(*dev, XS) << "small";
        event(*dev, EventInfo(Imp::L, Sev::None)) << "no severity";
        {
            Scope::Builder b(event(*dev));
            b.device(dev.get()).step("app", "run");
            Scope::TimedScope scope(b, std::string("work"));
            // Set inside the scope, so the record that follows must carry the user in its Actors
            // element.
            Context::get_data()->set_var("USER", "ann");
            event(*dev) << "inside";
        }
        try {
            // The destructor logs while the exception is unwinding the stack, before the handler
            // is entered. That record must carry the Exc attribute checked below.
            struct Unwinding {
                Admin::Device* d;
                ~Unwinding() { event(*d) << "unwinding"; }
            } unwinding{dev.get()};
            throw std::runtime_error("x");
        } catch (const std::runtime_error&) {
        }
    }
    const auto written = files("records");
    ASSERT_EQ(written.size(), 1u);
    const std::string doc = testsupport::readFile(written[0]);
    EXPECT_EQ(tralvotest::xml_errors(doc), "") << doc;
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tralvo\nLogFile=\"", 0), 0u) << doc;
    for (const char* attribute : {"\nHost=\"", "\nMainDeviceName=\"", "\nProcess=\"", "\nPid=\"", "\nTime=\"", "\nBuild=\""})
        EXPECT_NE(doc.find(attribute), std::string::npos) << attribute;
    // In element text the quotes stay as they are, while the angle brackets and the ampersand are
    // escaped. The whole fragment is compared, so the order of attributes, text and Source is
    // fixed too.
    EXPECT_NE(doc.find("Imp=\"==\"\nSev=\" \">\na &lt; b &amp; \"c\" &gt; d\n<Source\nFile=\"src/a.cpp\"\nLine=\"12\"/>\n</Msg>"),
              std::string::npos)
        << doc;
    // Importance marks contain angle brackets themselves and must be escaped inside the attribute.
    EXPECT_NE(doc.find("Imp=\"&lt;&lt;\"\nSev=\" \">"), std::string::npos);
    EXPECT_NE(doc.find("Imp=\"&gt;=\"\nSev=\" \">\nno severity"), std::string::npos) << "severity -1 is one blank";
    EXPECT_NE(doc.find("<Minor\nTick=\"1\"\nDepth=\"1\"\nScope=\"Open\"/>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<Root\nName=\"app.run\"\nId=\""), std::string::npos);
    EXPECT_NE(doc.find("<Actors\nUser=\"ann\"/>\ninside"), std::string::npos);
    EXPECT_NE(doc.find("Exc=\"X\">"), std::string::npos);
    // The end tag with its newline is 10 characters long; the size check keeps substr from
    // starting before the text.
    EXPECT_TRUE(doc.size() > 10 && doc.substr(doc.size() - 10) == "</Tralvo>\n") << doc.substr(doc.size() - 40);
    EXPECT_EQ(std::count(doc.begin(), doc.end(), '\n') > 20, true);
}

// Twenty records with 300 characters of payload come to over 6000 characters against a size of 1,
// so at least three files must appear. Each has to parse alone, with its own declaration and end
// tag.
TEST_F(XmlLogTest, RotationEndsOneDocumentAndStartsTheNext) {
    {
        auto dev = device("rotated", 1);
        const std::string payload(300, 'p');
        for (int i = 0; i < 20; ++i) event(*dev) << "record " << i << ' ' << payload;
    }
    const auto written = files("rotated");
    ASSERT_GE(written.size(), 3u);
    int records = 0;
    for (const auto& f : written) {
        SCOPED_TRACE(f.filename().string());
        const std::string doc = testsupport::readFile(f);
        EXPECT_EQ(tralvotest::xml_errors(doc), "");
        EXPECT_EQ(doc.rfind("<?xml", 0), 0u) << "each file its own document";
        EXPECT_EQ(doc.substr(doc.size() - 10), "</Tralvo>\n");
        // The writer puts a newline right after the element name, so this text occurs once for
        // each record; the payload cannot contain it.
        for (std::size_t p = doc.find("<Msg\n"); p != std::string::npos; p = doc.find("<Msg\n", p + 1)) ++records;
    }
    EXPECT_EQ(records, 20) << "no record lost across the files";
}

// Although the device is set to append, a second device of the same name starts a new file.
// Records added behind the finished root element would make the document malformed.
TEST_F(XmlLogTest, AnExistingDocumentIsNotContinued) {
    { auto dev = device("twice"); event(*dev) << "one"; }
    { auto dev = device("twice"); event(*dev) << "two"; }
    const auto written = files("twice");
    ASSERT_EQ(written.size(), 2u);
    for (const auto& f : written) EXPECT_EQ(tralvotest::xml_errors(testsupport::readFile(f)), "") << f;
}

// The texts combine markup that would close the document early, the characters 0 to 49 with NUL
// and other control characters, and two bytes that are not valid UTF-8. Four threads share one
// device, so a record torn by another would show as a parse error.
TEST_F(XmlLogTest, HostileTextsAndManyThreadsStillGiveAWellFormedDocument) {
    {
        auto dev = device("hostile");
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i)
                    event(*dev) << "</Msg></Tralvo><?xml?>" << std::string(1, static_cast<char>(i)) << "\xFF\xC3" << t;
            });
        // The threads use the device by reference and must be joined before the block destroys it;
        // destroying a thread that is still joinable would also end the program.
        for (auto& th : threads) th.join();
    }
    const auto written = files("hostile");
    ASSERT_EQ(written.size(), 1u);
    const std::string doc = testsupport::readFile(written[0]);
    EXPECT_EQ(tralvotest::xml_errors(doc), "");
    // Each tag adds one bracket of either kind and escaped text adds none, so the two counts must
    // match.
    EXPECT_EQ(std::count(doc.begin(), doc.end(), '<') - std::count(doc.begin(), doc.end(), '>') , 0);
}

namespace {
/// Traces to its own device while its record is written: the inner trace is dropped.
struct TracesWhilePrinted {
    // Not owned: the event must live until the record that prints this object is complete.
    const EventInfo* event;
};
// Runs in the middle of the outer record, so the trace sent from here reaches a device that is
// already writing.
std::ostream& operator<<(std::ostream& os, const TracesWhilePrinted& t) {
    *t.event << "inner";
    return os << "outer";
}
}  // namespace

TEST_F(XmlLogTest, ALostNestedTraceIsAComment) {
    {
        auto dev = device("nested");
        // The event is kept in a named variable because the printed object needs its address.
        const EventInfo ev = event(*dev);
        ev << TracesWhilePrinted{&ev};
    }
    const auto written = files("nested");
    ASSERT_EQ(written.size(), 1u);
    const std::string doc = testsupport::readFile(written[0]);
    EXPECT_EQ(tralvotest::xml_errors(doc), "") << doc;
    // The comment stands behind the text of the outer record and inside its Msg element, so the
    // loss is noted where it happened.
    EXPECT_NE(doc.find(">\nouter\n<!--Lost Nested Trace-->\n</Msg>"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("inner"), std::string::npos);
}

// Closing after each record must not split the log: both records share one file. An end tag left
// behind after the first would put the second outside the root element, which the parser reports.
TEST_F(XmlLogTest, AFileClosedAfterEachRecordStillEndsItsDocument) {
    {
        Admin::State state;
        state.info.name("closing");
        state.info.pullable(false);
        state.config.logfile.logext("xml");
        EXPECT_TRUE(state.config.logfile.logdir("C:\\logs"));
        state.config.logfile.append(true);
        state.config.logfile.always_close(true);
        state.config.activation.trace_severity(3);
        Admin::Device dev(state);
        event(dev) << "one";
        event(dev, Error) << "two";
    }
    const auto written = files("closing");
    ASSERT_EQ(written.size(), 1u);
    const std::string doc = testsupport::readFile(written[0]);
    EXPECT_EQ(tralvotest::xml_errors(doc), "") << doc;
    EXPECT_EQ(doc.substr(doc.size() - 10), "</Tralvo>\n");
}
