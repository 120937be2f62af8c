#pragma once
// The name of this computer as sent at sign-in.

#include <string>

namespace kelozarne::backend {

// The first available of $COMPUTERNAME, $HOSTNAME (each taken untrimmed when set and valid UTF-8) and
// the trimmed UTF-8 text of `hostname_file`, followed by " (desktop)" when it is not empty and has at
// most 60 Unicode scalar values; otherwise "KeloZarne desktop". A variable that is set but empty or too
// long does not fall through to the next source.
std::string device_name(const char* hostname_file = "/etc/hostname");

}  // namespace kelozarne::backend
