// What the subcommands of tavrin-show share: exit codes, messages on
// stderr and the progress line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dxCommandLine.h"

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // a file cannot be read, is refused or cannot be written
constexpr int kExitUsage = 2;

// "tavrin-show: <message>" on stderr.
void dxToolMessage(const std::string& message);
// A usage error of `command`: one line with a hint, and kExitUsage.
int dxUsageError(const std::string& command, const std::string& message);
// A refused or failed file: the message, and kExitFailure.
int dxFailure(const std::string& message);

// Parses the arguments of `command`, which takes exactly `positionalNames`
// (named in messages, e.g. "FILE"), or more of the last one when
// `lastRepeats`. Prints the help text on --help. Gives -1 to go on,
// otherwise the exit code to return.
int dxParseSubcommand(const std::string& command, const std::vector<std::string>& args,
                      std::vector<dxOptionRule> rules,
                      const std::vector<std::string>& positionalNames, const char* helpText,
                      dxParsedArgs& parsed, bool lastRepeats = false);

// A time option (or argument) of `command`: -1 to go on, or the exit code.
int dxTimeArgument(const std::string& command, const std::string& what, const std::string& text,
                   uint32_t& ms);

// A comma-separated list of distinct universe numbers, at most `maxCount`;
// false with the reason in `error`.
bool dxParseUniverseList(const std::string& text, size_t maxCount, std::vector<uint32_t>& out,
                         std::string& error);

// Percentages on one line of stderr, only when stderr is a terminal.
class dxProgressLine {
public:
    explicit dxProgressLine(std::string label);
    ~dxProgressLine();
    dxProgressLine(const dxProgressLine&) = delete;
    dxProgressLine& operator=(const dxProgressLine&) = delete;

    void Update(uint64_t done, uint64_t total);

private:
    std::string m_label;
    bool m_enabled;
    int m_shown = -1;
};

// Sends wxLog messages (the show file's own reasons for a refusal) to stderr
// as "tavrin-show: ..." lines. Call once the toolkit is initialised.
void dxInstallToolLog();
