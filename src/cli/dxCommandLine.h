// Splits a subcommand's arguments into positional arguments and options.
// Options are long ("--name" or "--name=value"; a value may also be the
// next argument, even one that starts with '-'); "-h" is "--help"; "--" ends
// the options. An argument such as "-5" is positional, so that the value's
// own check reports it.
#pragma once

#include <map>
#include <string>
#include <vector>

struct dxOptionRule {
    std::string name;  // without the leading "--"
    bool takesValue = false;
};

struct dxParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // a flag maps to ""

    bool Has(const std::string& name) const { return options.count(name) != 0; }
    // The option's value, or `fallback` when it was not given.
    std::string Value(const std::string& name, const std::string& fallback = "") const;
};

// False on an unknown option, a missing or unexpected value, or an option
// given twice; `error` then says which.
bool dxParseCommandLine(const std::vector<std::string>& args,
                        const std::vector<dxOptionRule>& rules, dxParsedArgs& parsed,
                        std::string& error);
