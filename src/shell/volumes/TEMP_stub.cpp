// Temporary stand-in until the drive and path queries land; delete when they do.
#include "shell/volumes/volume_commands.h"
namespace fenk::shell {
void register_volume_commands(CommandTable&) {}
}
