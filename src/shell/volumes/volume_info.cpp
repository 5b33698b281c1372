/*
 * Turns a VolumeInfo into the JSON object and the kind names that the front end receives.
 */
#include "shell/volumes/volume_info.h"

#include "support/json_value.h"

namespace fenk::shell {

std::string_view volume_kind_text(VolumeKind kind)
{
    switch (kind) {
    case VolumeKind::Removable:
        return "removable";
    case VolumeKind::Fixed:
        return "fixed";
    case VolumeKind::Network:
        return "network";
    }
    // Reached only by a value outside the enumerators, which then reads as a fixed drive.
    return "fixed";
}

Json volume_info_json(VolumeInfo const& volume)
{
    Json object = Json::object();
    object["root"] = volume.root;
    object["label"] = volume.label;
    object["kind"] = volume_kind_text(volume.kind);
    object["totalBytes"] = volume.total_bytes;
    object["freeBytes"] = volume.free_bytes;
    return object;
}

} // namespace fenk::shell
