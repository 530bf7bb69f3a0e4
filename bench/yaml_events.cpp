// The YAML parser alone on standard input: every event read and every scalar's text
// taken, nothing built or written. The floor under yaml_to_json, which feeds the
// same parser the same way (pieces of 16 KiB through the input callback).
#include <sys/stat.h>
#include <unistd.h>

#include <libfyaml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Feed {
    std::string text;
    std::size_t given = 0;
};

ssize_t feed(void* user, void* buffer, size_t wanted) {
    auto& f = *static_cast<Feed*>(user);
    std::size_t size = std::min({wanted, f.text.size() - f.given, std::size_t{16384}});
    std::memcpy(buffer, f.text.data() + f.given, size);
    f.given += size;
    return static_cast<ssize_t>(size);
}

}  // namespace

int main() {
    Feed f;
    struct stat st;
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) f.text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) f.text.append(buffer, n);

    fy_parse_cfg cfg{};
    cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE);
    fy_parser* parser = fy_parser_create(&cfg);
    if (!parser || fy_parser_set_input_callback(parser, &f, feed) != 0) return 1;
    std::size_t events = 0, bytes = 0;
    while (fy_event* event = fy_parser_parse(parser)) {
        if (event->type == FYET_SCALAR) {
            std::size_t length = 0;
            fy_token_get_text(event->scalar.value, &length);
            bytes += length;
        }
        ++events;
        fy_parser_event_free(parser, event);
    }
    bool failed = fy_parser_get_stream_error(parser);
    fy_parser_destroy(parser);
    std::printf("%zu events, %zu bytes of scalars\n", events, bytes);
    return failed ? 1 : 0;
}
