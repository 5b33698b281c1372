/*
 * Walks a JSON text once and records, next to the parsed value, the place of each repeated key.
 * The parser's events drive a stack of open containers, and each entry holds the JSON pointer it
 * was reached by, so a repeat is filed under its object's pointer. A lookup has to spell that
 * pointer with the same escaping, or it finds nothing.
 */
#include "shell/settings/settings_document.h"

#include <vector>

#include "support/json_value.h"

namespace fenk::shell {
namespace {

// One container the parser is inside of, innermost last.
struct OpenContainer {
    bool is_object { false };
    std::string pointer;
    std::set<std::string> keys;
    std::string current_key;
    std::size_t next_index { 0 };
};

} // namespace

bool SettingsDocument::is_repeated(std::string_view object_pointer, std::string_view key) const
{
    return repeated_keys.contains({ std::string(object_pointer), std::string(key) });
}

std::string pointer_to_key(std::string_view pointer, std::string_view key)
{
    std::string extended(pointer);
    extended += '/';
    // One pass over the original characters, so an escape is never escaped again: the key "a~/b"
    // becomes "a~0~1b".
    for (char const c : key) {
        if (c == '~')
            extended += "~0";
        else if (c == '/')
            extended += "~1";
        else
            extended += c;
    }
    return extended;
}

std::string pointer_to_index(std::string_view pointer, std::size_t index)
{
    return std::string(pointer) + '/' + std::to_string(index);
}

std::expected<SettingsDocument, std::string> parse_settings_document(std::string_view text)
{
    // The library would skip a byte order mark; a settings file must not carry one.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::unexpected("a byte order mark is not allowed at the start of the text");

    SettingsDocument document;
    std::vector<OpenContainer> open;
    // The pointer of the value that begins now, advancing the enclosing array.
    auto const next_pointer = [&open]() -> std::string {
        if (open.empty())
            return "";
        auto& parent = open.back();
        if (parent.is_object)
            return pointer_to_key(parent.pointer, parent.current_key);
        // Hands out this element's index and moves on: in {"a":[7,{"x":1,"x":2}]} the 7 takes
        // /a/0, the object /a/1, and the repeat is filed as ("/a/1", "x").
        return pointer_to_index(parent.pointer, parent.next_index++);
    };
    auto const watch = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start: open.push_back({ .is_object = true, .pointer = next_pointer() }); break;
        case Json::parse_event_t::array_start: open.push_back({ .is_object = false, .pointer = next_pointer() }); break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end: open.pop_back(); break;
        case Json::parse_event_t::key: {
            auto& object = open.back();
            object.current_key = parsed.get<std::string>();
            if (!object.keys.insert(object.current_key).second)
                document.repeated_keys.emplace(object.pointer, object.current_key);
            break;
        }
        // The pointer is dropped, but the call still counts a scalar array element; without it
        // later elements would get too low an index.
        case Json::parse_event_t::value: (void)next_pointer(); break;
        }
        // False would make the parser discard the element.
        return true;
    };

    try {
        document.value = Json::parse(text, watch);
    } catch (Json::exception const& error) {
        return std::unexpected(describe_json_exception(error));
    }
    return document;
}

} // namespace fenk::shell
