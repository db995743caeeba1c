#include "platform/help/help_file.h"

std::string HELPFILENAME(std::string_view modulePath) {
    std::string name(modulePath);
    if (name.size() >= 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
    return name + ".HLP";
}
