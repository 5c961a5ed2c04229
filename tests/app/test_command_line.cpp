// The program's command line: `tavrin-edit [SHOW]` or -h/--help.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "AppTestSupport.h"

using namespace testing_support;

// The parser is called directly with argument lists, without the program name, so no process is
// started here.
TEST(CommandLine, AcceptsOneShowOrHelpAndRefusesTheRest) {
    struct Case {
        std::vector<wxString> arguments;
        EditorCommandLine::Outcome outcome;
        const char* showPath;
    };
    // A lone "--" ends the options, which is why "-odd.show" after it counts as a show although it
    // begins with a dash. Help and bad usage leave the path empty.
    const Case cases[] = {
        {{}, EditorCommandLine::Run, ""},
        {{"shows/opening night.show"}, EditorCommandLine::Run, "shows/opening night.show"},
        {{"--", "-odd.show"}, EditorCommandLine::Run, "-odd.show"},
        {{"-h"}, EditorCommandLine::Help, ""},
        {{"--help"}, EditorCommandLine::Help, ""},
        {{"a.show", "b.show"}, EditorCommandLine::BadUsage, ""},
        {{"--bogus"}, EditorCommandLine::BadUsage, ""},
        {{"-x", "a.show"}, EditorCommandLine::BadUsage, ""},
    };
    for (const Case& c : cases) {
        // The empty list has no first argument to name the case by, so it gets a label of its own.
        SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments[0].utf8_string());
        const EditorCommandLine result = ParseEditorCommandLine(c.arguments);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.showPath, c.showPath);
    }
}

namespace {

struct RunResult {
    // Stays -1 when no exit code was obtained, which matches none of the expected codes.
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// Runs the program with `arguments` (already quoted for the shell).
RunResult RunProgram(const std::string& arguments) {
    TempDir dir;
    const std::string outputPath = dir.File("output.txt").utf8_string();
    // The two paths are quoted here but the arguments are not, so "one.show two.show" reaches the
    // program as two arguments. "2>&1" has to follow the file redirection, or stderr would miss
    // the file.
    const std::string command =
        std::string("'") + TAVRIN_EDIT_PROGRAM + "' " + arguments + " >'" + outputPath + "' 2>&1";
    const int status = std::system(command.c_str());
    RunResult result;
    // WEXITSTATUS means something only for a normal exit, so a failed start or a death by signal
    // is left out.
    if (status != -1 && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    std::ifstream file(outputPath);
    std::ostringstream text;
    text << file.rdbuf();
    result.output = text.str();
    return result;
}

}  // namespace

// The exit codes reach the shell, and no window opens (a window would keep the
// program running and the test waiting).
TEST(CommandLine, ProgramPrintsUsageAndExitsWithItsCode) {
    struct Case {
        const char* arguments;
        int exitCode;
        const char* message;  // printed besides the usage text
    };
    // An empty message is found in whatever text there is, so "--help" is judged by its exit code
    // and the usage text alone.
    const Case cases[] = {
        {"--help", 0, ""},
        {"--bogus", 2, "bogus"},
        {"one.show two.show", 2, "two.show"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find("Usage: tavrin-edit"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}
