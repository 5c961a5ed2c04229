/*
 * Gives the subcommands their shared messages, argument checks and progress display. Functions
 * that return int print the reason themselves and give back an exit code, or -1 when the command
 * should go on; dxParseUniverseList instead returns false and leaves the reason in error for its
 * caller to word. Messages and progress go to stderr, which keeps stdout for results and help.
 */
#include "dxToolCommon.h"

#include <unistd.h>

#include <cstdio>

#include "dxShowTimeParse.h"

void dxToolMessage(const std::string& message) {
    // A refusal's reason stands on a line of its own in a dialog; here it
    // follows on the same line, so each message stays one line.
    std::string line = message;
    for (char& c : line) {
        if (c == '\n') {
            c = ' ';
        }
    }
    std::fprintf(stderr, "tavrin-show: %s\n", line.c_str());
}

int dxUsageError(const std::string& command, const std::string& message) {
    // An empty command stands for the tool itself: no prefix, and the hint names the general help.
    const std::string prefix = command.empty() ? "" : command + ": ";
    const std::string help =
        command.empty() ? "tavrin-show --help" : "tavrin-show " + command + " --help";
    dxToolMessage(prefix + message + " (try '" + help + "')");
    return kExitUsage;
}

int dxFailure(const std::string& message) {
    dxToolMessage(message);
    return kExitFailure;
}

int dxParseSubcommand(const std::string& command, const std::vector<std::string>& args,
                      std::vector<dxOptionRule> rules,
                      const std::vector<std::string>& positionalNames, const char* helpText,
                      dxParsedArgs& parsed, bool lastRepeats) {
    rules.push_back({"help", false});
    std::string error;
    if (!dxParseCommandLine(args, rules, parsed, error)) {
        return dxUsageError(command, error);
    }
    // Tested before the positional arguments are counted, so that --help works without them.
    if (parsed.Has("help")) {
        std::fputs(helpText, stdout);
        return kExitOk;
    }
    // The count so far is the index of the first absent name: one argument for FILE and OUT.png
    // reports OUT.png.
    if (parsed.positional.size() < positionalNames.size()) {
        return dxUsageError(command, "missing " + positionalNames[parsed.positional.size()]);
    }
    if (!lastRepeats && parsed.positional.size() > positionalNames.size()) {
        return dxUsageError(
            command, "unexpected argument '" + parsed.positional[positionalNames.size()] + "'");
    }
    return -1;
}

int dxTimeArgument(const std::string& command, const std::string& what, const std::string& text,
                   uint32_t& ms) {
    std::string error;
    if (!dxParseShowTime(text, ms, error)) {
        return dxUsageError(command, what + ": " + error);
    }
    return -1;
}

dxProgressLine::dxProgressLine(std::string label)
    : m_label(std::move(label)), m_enabled(isatty(STDERR_FILENO) == 1) {}

dxProgressLine::~dxProgressLine() {
    if (m_enabled && m_shown >= 0) {
        std::fputs("\n", stderr);
    }
}

void dxProgressLine::Update(uint64_t done, uint64_t total) {
    if (!m_enabled || total == 0) {
        return;
    }
    const int percent = int(done * 100 / total);
    // Redraws only when the whole percentage changes, so frequent calls stay cheap: 1 of 3 and 33
    // of 99 both give 33.
    if (percent != m_shown) {
        m_shown = percent;
        std::fprintf(stderr, "\rtavrin-show: %s %3d%%", m_label.c_str(), percent);
        std::fflush(stderr);
    }
}

bool dxParseUniverseList(const std::string& text, size_t maxCount, std::vector<uint32_t>& out,
                         std::string& error) {
    // On failure the list holds whatever was read up to then, so callers must not use it.
    out.clear();
    size_t pos = 0;
    while (true) {
        const size_t comma = text.find(',', pos);
        // After the last comma the length is npos minus pos, still beyond the text's end, and
        // substr() cuts it to the rest. A trailing comma yields an empty last item.
        const std::string item = text.substr(pos, comma - pos);
        uint64_t value = 0;
        std::string why;
        if (!dxParseCount(item, 0, UINT32_MAX, value, why)) {
            error = "'" + item + "': " + why;
            return false;
        }
        for (const uint32_t seen : out) {
            if (seen == value) {
                error = "universe " + item + " is given twice";
                return false;
            }
        }
        out.push_back(uint32_t(value));
        if (comma == std::string::npos) {
            break;
        }
        pos = comma + 1;
    }
    if (out.size() > maxCount) {
        error = "at most " + std::to_string(maxCount) + " universes";
        return false;
    }
    return true;
}
