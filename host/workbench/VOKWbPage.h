#pragma once
// The workbench page and its scripts, bundled at build time
// (host/workbench/page/build.mjs) and compiled into the program: the server
// needs no file at run time.
#include <map>
#include <string>

#include "VOKWbServer.h"

namespace vok::workbench {

// "/" (the page), "/app.js" (the viewer), "/diagram.js" (the sequence
// diagrams, loaded after the first frame), "/licences.txt".
std::map<std::string, Resource> PageResources();

}  // namespace vok::workbench
