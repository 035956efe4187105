// AgentMessageProcessorTest.cpp — each message of the agent against a recording engine context:
// the reply, the call made (or not made) and the serialization lines.
#include "AgentMessageProcessor.h"
#include "AgentProtocol.h"
#include "ExecutorTestSupport.h"

#include <gtest/gtest.h>

using namespace AgentProtocol;
using executortest::CollectingLogger;
using executortest::RecordingContext;

namespace {

// One exchange: request is marshalled and handed to the processor, and its answer is unmarshalled
// before it meets reply, so a row compares lists of elements and not the wire text. The logged
// lines are compared as a whole, so an empty list there also demands that processing wrote nothing
// to the log.
struct Case {
    const char* name;
    Message request;
    Message reply;                      // after unmarshalling
    std::vector<std::wstring> logged;   // serialization lines
};

// Every row runs against its own context, logger and processor, so nothing recorded for one
// message can satisfy or spoil the check of another. The rows cover the answer and the log; what
// accepted calls leave in the context is compared in CallsReachTheContextAsSent.
TEST(AgentMessageProcessor, AnswersEveryCallAndRefusesMalformedOnes) {
    const std::wstring call = kActionContextCall;
    // The counts in the log lines include the two leading names: {call, IsCanceled, x} holds three
    // elements, hence "Expecting 2 args.  Got 3.". A wrong count is both logged and answered with
    // a format error, while a number that does not parse is only answered, with its text quoted. A
    // number must fill its whole element: -5 is accepted, 12x is refused although it starts with
    // digits.
    const Case cases[] = {
        {"known argument", {call, kCallGetArgument, L"Name"}, {kActionContextReturn, kReturnWstring, L"Value"}, {}},
        {"unknown argument answers an empty text", {call, kCallGetArgument, L"Nope"}, {kActionContextReturn, kReturnWstring, L""}, {}},
        {"set property", {call, kCallSetProperty, L"P", L"V"}, {kActionContextReturn, kReturnVoid}, {}},
        {"percent", {call, kCallPercentComplete, L"-5"}, {kActionContextReturn, kReturnVoid}, {}},
        {"percent not a number", {call, kCallPercentComplete, L"12x"},
         {kMessageFormatError, L"Couldn't parse number for PercentComplete.  Number string: 12x"}, {}},
        {"is canceled", {call, kCallIsCanceled}, {kActionContextReturn, kReturnBool, L"true"}, {}},
        {"is canceled with an extra element", {call, kCallIsCanceled, L"x"},
         {kMessageFormatError, L"Expecting two vector elements to IsCanceled."},
         {L"Serialization error.  Expecting 2 args.  Got 3."}},
        {"log at debug becomes info", {call, kCallLogMessage, L"Severity_Debug", L"hello"}, {kActionContextReturn, kReturnVoid}, {}},
        {"log at an unknown severity", {call, kCallLogMessage, L"Severity_Loud", L"loud"}, {kActionContextReturn, kReturnVoid},
         {L"Unknown severity identifier: Severity_Loud"}},
        {"user error without arguments", {call, kCallRaiseUserError, L"M", L"3"}, {kActionContextReturn, kReturnVoid}, {}},
        {"user error with arguments", {call, kCallRaiseUserError, L"N", L"1", L"A", L"B"}, {kActionContextReturn, kReturnVoid}, {}},
        {"user error flags not a number", {call, kCallRaiseUserError, L"M", L"x"},
         {kMessageFormatError, L"Couldn't parse number for flags.  Number string: x"}, {}},
        {"user error too short", {call, kCallRaiseUserError, L"M"},
         {kMessageFormatError, L"Expecting at least four vector elements to RaiseUserError."},
         {L"Serialization error.  Expecting at least 4 arg(s).  Got 3."}},
        {"get argument too long", {call, kCallGetArgument, L"a", L"b"},
         {kMessageFormatError, L"Expecting three vector elements to GetArgument."},
         {L"Serialization error.  Expecting 3 args.  Got 4."}},
        {"set property too short", {call, kCallSetProperty, L"P"},
         {kMessageFormatError, L"Expecting four vector elements to SetProperty."},
         {L"Serialization error.  Expecting 4 args.  Got 3."}},
        {"hidden values of a context that has none", {call, kCallGetSecretValues}, {kActionContextReturn, kReturnWstrings}, {}},
        {"hidden values with an extra element", {call, kCallGetSecretValues, L"x"},
         {kMessageFormatError, L"Expecting two vector elements to GetSecretValues."},
         {L"Serialization error.  Expecting 2 args.  Got 3."}},
        {"call without a name", {call}, {kMessageFormatError, L"Expecting at least two vector elements to action context call."},
         {L"Serialization error.  Expecting at least 2 arg(s).  Got 1."}},
        {"unknown call", {call, L"ActionContext_Format"}, {kMessageFormatError, L"Unknown action context call type: ActionContext_Format"}, {}},
        {"names compare with case", {L"action_context_call", kCallIsCanceled},
         {kMessageFormatError, L"Unknown first element: action_context_call"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = std::make_shared<RecordingContext>();
        // Only this name is known to the context, so the row asking for Nope takes the unknown
        // argument path. Cancellation is switched on below because the row for it expects true.
        context->arguments[L"Name"] = L"Value";
        context->canceled = true;
        auto log = std::make_shared<CollectingLogger>();
        AgentMessageProcessor processor(context);
        const ProcessingResult result = processor.process(log, marshalToString(c.request));
        // A refusal is a Reply too: the format error travels back to the agent as an ordinary
        // message and does not end the exchange.
        EXPECT_EQ(result.type, ProcessingResultType::Reply);
        // Unmarshalling gets no logger here, so the lines compared next come from processing the
        // request alone.
        EXPECT_EQ(unmarshalFromString(result.text, nullptr), c.reply);
        EXPECT_EQ(log->lines, c.logged);
        // A refused message never reaches the context.
        if (c.reply[0] == kMessageFormatError) {
            EXPECT_TRUE(context->properties.empty() && context->percents.empty() && context->logLines.empty() &&
                        context->userErrors.empty());
        }
    }
}

// One context takes the whole series, so its records pile up and their order counts. The processor
// is given a null logger here, which it has to accept for well-formed requests.
TEST(AgentMessageProcessor, CallsReachTheContextAsSent) {
    auto context = std::make_shared<RecordingContext>();
    AgentMessageProcessor processor(context);
    const std::wstring call = kActionContextCall;
    for (const Message& request : std::vector<Message>{{call, kCallSetProperty, L"P", L"V \u00e9"},
                                                       {call, kCallPercentComplete, L"42"},
                                                       {call, kCallLogMessage, L"Severity_Trace", L"t"},
                                                       {call, kCallLogMessage, L"Severity_Warning", L"w"},
                                                       {call, kCallRaiseUserError, L"Disk", L"4"},
                                                       {call, kCallRaiseUserError, L"Disk", L"4", L"C:\\", L""}})
        (void)processor.process(nullptr, marshalToString(request));
    EXPECT_EQ(context->property(L"P"), L"V \u00e9");
    EXPECT_EQ(context->percents, std::vector<int>{42});
    // Two of the six requests are log lines. Severity_Trace arrives as Info, whereas
    // Severity_Warning keeps its level.
    ASSERT_EQ(context->logLines.size(), 2u);
    EXPECT_EQ(context->logLines[0], std::make_pair(Severity::Info, std::wstring(L"t")));
    EXPECT_EQ(context->logLines[1], std::make_pair(Severity::Warning, std::wstring(L"w")));
    // The recording context joins message, flags and arguments with a bar. The second request ends
    // in an empty argument, which shows as the closing bar of "Disk|4|C:\|"; without it an empty
    // argument could not be told from a missing one.
    EXPECT_EQ(context->userErrors, (std::vector<std::wstring>{L"Disk|4", L"Disk|4|C:\\|"}));
}

// An action return is the one kind of message here that yields a result instead of a reply, so the
// caller has to look at the type before it uses the text.
TEST(AgentMessageProcessor, ActionReturnsAndEmptyMessages) {
    auto context = std::make_shared<RecordingContext>();
    AgentMessageProcessor processor(context);
    // With exactly two elements the second one is passed on as it stands; turning the name into a
    // number is left to actionResultFromName.
    auto result = processor.process(nullptr, marshalToString({kActionReturn, L"ACTION_RESULT_ROLLBACK"}));
    EXPECT_EQ(result.type, ProcessingResultType::ActionReturn);
    EXPECT_EQ(result.text, L"ACTION_RESULT_ROLLBACK");
    // An extra element does not turn this into a format error. The message still counts as an
    // action return, with the unsupported type name put in place of what was sent.
    result = processor.process(nullptr, marshalToString({kActionReturn, L"a", L"b"}));
    EXPECT_EQ(result.type, ProcessingResultType::ActionReturn);
    EXPECT_EQ(result.text, L"ACTION_RESULT_UNSUPPORTEDTYPE");
    // Empty text unmarshals to a list without elements, so there is no first element to choose by,
    // and the answer is a format error of its own.
    result = processor.process(nullptr, L"");
    EXPECT_EQ(unmarshalFromString(result.text, nullptr), (Message{kMessageFormatError, L"Empty vector."}));

    auto log = std::make_shared<CollectingLogger>();
    EXPECT_EQ(actionResultFromName(L"ACTION_RESULT_SUCCESS", log), 0);
    EXPECT_EQ(actionResultFromName(L"ACTION_RESULT_FAILED", log), 1);
    EXPECT_EQ(actionResultFromName(L"ACTION_RESULT_ROLLBACK", log), 2);
    EXPECT_EQ(actionResultFromName(L"ACTION_RESULT_UNSUPPORTEDTYPE", log), 3);
    // An unknown name gives 3, the same number as the unsupported type, so only the log line tells
    // them apart. The comparison below expects a single line, which shows that the four known
    // names log nothing.
    EXPECT_EQ(actionResultFromName(L"ACTION_RESULT_UNKNOWN", log), 3);
    EXPECT_EQ(log->lines, std::vector<std::wstring>{L"Unknown action result identifier: ACTION_RESULT_UNKNOWN"});
}

}  // namespace
