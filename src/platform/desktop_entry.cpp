#include "platform/desktop_entry.h"

#include <vector>

#include "base/lines.h"

namespace varnel::platform {

ServiceResult<std::string> desktop_exec_argument(std::string_view argument) {
    // Quoted only when a reserved character asks for it: launchers that read Exec
    // by words (the generic xdg-open among them) take the quotes for part of the
    // program's name. Inside quotes the Exec rules put a backslash before '"', '`',
    // '$' and '\', and the value rules then double every backslash. A '%' is
    // written "%%" either way, so it is not taken for a field code.
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    std::string out = quote ? "\"" : "";
    for (char c : argument) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return service_error("a program path with control characters cannot be written in a desktop entry");
        }
        switch (c) {
            case '"':
            case '`':
            case '$': out += "\\\\"; out += c; break;
            case '\\': out += "\\\\\\\\"; break;
            case '%': out += "%%"; break;
            default: out += c;
        }
    }
    if (quote) out += '"';
    return out;
}

std::string with_default_application(std::string_view mimeapps, std::string_view mime, std::string_view desktop_id) {
    const std::string group = "[Default Applications]";
    const std::string entry = std::string(mime) + "=" + std::string(desktop_id) + ";";
    std::vector<std::string> out;
    // Keeps the entry next to the group's other lines, before blank lines that end it.
    auto append_to_group = [&] {
        auto at = out.end();
        while (at != out.begin() && base::lines::trim(*(at - 1)).empty()) --at;
        out.insert(at, entry);
    };
    bool in_group = false;
    bool group_seen = false;
    bool written = false;
    for (std::string_view line : base::lines::split_lines(mimeapps)) {
        std::string_view trimmed = base::lines::trim(line);
        if (trimmed.starts_with('[')) {
            if (in_group && !written) {
                append_to_group();
                written = true;
            }
            in_group = trimmed == group;
            group_seen = group_seen || in_group;
        } else if (in_group) {
            auto eq = trimmed.find('=');
            if (eq != std::string_view::npos && base::lines::trim(trimmed.substr(0, eq)) == mime) {
                if (!written) out.push_back(entry);
                written = true;
                continue;
            }
        }
        out.emplace_back(line);
    }
    if (in_group && !written) {
        append_to_group();
        written = true;
    }
    if (!group_seen) {
        if (!out.empty() && !base::lines::trim(out.back()).empty()) out.emplace_back();
        out.push_back(group);
        out.push_back(entry);
    }
    std::string text;
    for (const auto& line : out) text += line + "\n";
    return text;
}

bool autostart_entry_active(std::string_view entry) {
    bool in_main_group = false;
    std::size_t start = 0;
    while (start < entry.size()) {
        std::size_t end = entry.find('\n', start);
        if (end == std::string_view::npos) end = entry.size();
        std::string_view line = entry.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.starts_with('[')) {
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group) continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq);
        std::string_view value = line.substr(eq + 1);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    return true;
}

}  // namespace varnel::platform
