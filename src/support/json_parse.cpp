#include "support/json_parse.h"

#include <fmt/format.h>

#include <vector>

namespace varnel::support::json {
namespace {

using Json = nlohmann::json;

// Builds the tree from parser events and stops the parse past the depth limit.
class TreeBuilder {
public:
    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return add(Json(value)); }
    bool string(Json::string_t& value) { return add(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return add(Json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& name) {
        key_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        error_ = strip_id(error.what());
        return false;
    }

    Json take_root() { return std::move(root_); }
    const std::string& error() const { return error_; }

private:
    // "[json.exception.parse_error.101] parse error at ..." without the bracketed id.
    static std::string strip_id(std::string_view message) {
        if (message.starts_with("[json.exception.")) {
            auto end = message.find("] ");
            if (end != std::string_view::npos) message.remove_prefix(end + 2);
        }
        return std::string(message);
    }

    Json* place(Json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }

    bool add(Json value) {
        place(std::move(value));
        return true;
    }

    bool open(Json container) {
        if (stack_.size() >= kMaxDepth) {
            error_ = fmt::format("nesting deeper than {} levels", kMaxDepth);
            return false;
        }
        stack_.push_back(place(std::move(container)));
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    Json root_;
    std::vector<Json*> stack_;
    std::string key_;
    std::string error_;
};

}  // namespace

std::expected<Json, std::string> parse(std::string_view text) {
    TreeBuilder builder;
    bool ok = Json::sax_parse(text.begin(), text.end(), &builder);
    if (!ok) return std::unexpected(builder.error());
    return builder.take_root();
}

}  // namespace varnel::support::json
