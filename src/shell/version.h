// The version text of this build, as the about box shows it: version number, the
// network edition in parentheses, a dash and the build date.
#pragma once

extern const char* const VERSION_STRING;
