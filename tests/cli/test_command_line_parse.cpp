// The tool's command line split into options and arguments.
#include <gtest/gtest.h>

#include "dxCommandLine.h"

namespace {

// Runs argument lists through dxParseCommandLine under three rules, whose flag says whether the
// option takes a value. Two lists must parse and the rest must be refused with a fitting reason.
TEST(CommandLineParse, SplitsOptionsFromArguments) {
    const std::vector<dxOptionRule> rules = {{"json", false}, {"start", true}, {"help", false}};
    dxParsedArgs parsed;
    std::string error;
    // An unclaimed "-7" counts as an argument, and after "--" so does "--json".
    ASSERT_TRUE(dxParseCommandLine({"--start", "-5", "a", "--json", "-7", "--", "--json"}, rules,
                                   parsed, error))
        << error;
    EXPECT_EQ(parsed.positional, (std::vector<std::string>{"a", "-7", "--json"}));
    EXPECT_EQ(parsed.Value("start"), "-5") << "a value may start with '-'";
    EXPECT_TRUE(parsed.Has("json"));

    // Reuses parsed, so the arguments of the first call must be gone; "-h" stands for "help" and a
    // lone "-" is an argument.
    ASSERT_TRUE(dxParseCommandLine({"--start=1:00", "-h", "-"}, rules, parsed, error)) << error;
    EXPECT_EQ(parsed.Value("start"), "1:00");
    EXPECT_TRUE(parsed.Has("help"));
    EXPECT_EQ(parsed.positional, (std::vector<std::string>{"-"}));

    const struct {
        std::vector<std::string> args;
        const char* reason;
    } errors[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--start"}, "needs a value"},
        {{"--json=1"}, "takes no value"},
        {{"--start", "1", "--start=2"}, "given twice"},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.reason);
        EXPECT_FALSE(dxParseCommandLine(c.args, rules, parsed, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
