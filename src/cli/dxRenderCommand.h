// tavrin-show render: paints a view of a show into a PNG file, through the
// editor's own renderer.
#pragma once

#include <string>
#include <vector>

int dxRenderCommand(const std::vector<std::string>& args);
