// tavrin-show import and export: OLA show files and FSEQ sequences.
#pragma once

#include <string>
#include <vector>

int dxImportCommand(const std::vector<std::string>& args);
int dxExportCommand(const std::vector<std::string>& args);
