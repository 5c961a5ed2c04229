/*
 * Goes through the arguments once from left to right, checking options against the caller's rules
 * and storing them in dxParsedArgs, from which Has and Value answer later. The first bad argument
 * ends the parse, and `parsed` then holds what came before it.
 */
#include "dxCommandLine.h"

#include <algorithm>

// The fallback is for an option that was not given; one given as "--name=" yields its empty value.
std::string dxParsedArgs::Value(const std::string& name, const std::string& fallback) const {
    const auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

bool dxParseCommandLine(const std::vector<std::string>& args,
                        const std::vector<dxOptionRule>& rules, dxParsedArgs& parsed,
                        std::string& error) {
    parsed = dxParsedArgs();
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is too short to be an option and stays positional.
        const bool looksLikeOption =
            arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
        if (optionsEnded || !looksLikeOption) {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name;
        std::string value;
        bool hasInlineValue = false;
        if (arg == "-h") {
            name = "help";
        } else if (arg.compare(0, 2, "--") == 0) {
            // The first '=' splits: "--step=20" has it at 6, so the name is the 4 characters from
            // 2, and "--map=1=5" keeps "1=5" as its value.
            const size_t equals = arg.find('=');
            name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                hasInlineValue = true;
            }
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
        const auto rule = std::find_if(rules.begin(), rules.end(),
                                       [&name](const dxOptionRule& s) { return s.name == name; });
        if (rule == rules.end()) {
            error = "unknown option '--" + name + "'";
            return false;
        }
        if (parsed.Has(name)) {
            error = "option '--" + name + "' is given twice";
            return false;
        }
        if (rule->takesValue && !hasInlineValue) {
            if (i + 1 >= args.size()) {
                error = "option '--" + name + "' needs a value";
                return false;
            }
            // Moving `i` on keeps the value from being parsed again as an argument.
            value = args[++i];
        } else if (!rule->takesValue && hasInlineValue) {
            error = "option '--" + name + "' takes no value";
            return false;
        }
        parsed.options[name] = value;
    }
    return true;
}
