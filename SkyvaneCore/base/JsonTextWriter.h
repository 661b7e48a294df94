#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace skyvane {

// Writes JSON text straight into a string, laid out as the files have always been: compact, or
// pretty with two-space indents and ": " after keys; "/" escaped as "\/"; invalid UTF-8 replaced
// with U+FFFD. Callers write object keys in the order they want them (sorted, for our files).
class JsonTextWriter {
public:
    JsonTextWriter(std::string& out, bool pretty) : m_out(out), m_pretty(pretty) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view name);

    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(bool flag);
    void value(long long number);

private:
    void open(char bracket);
    void close(char bracket);
    void beforeValue();
    void newline();
    void string(std::string_view text);

    std::string& m_out;
    bool m_pretty;
    std::vector<char> m_empty; // per open container: nothing written in it yet
    bool m_afterKey = false;
};

} // namespace skyvane
