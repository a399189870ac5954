/*
 * Wraps a libplist node so it is freed exactly once: the wrapper owns the node, can be moved but
 * not copied, and `release` hands ownership away. `parse` and `toXml` convert to and from bytes.
 * The setters put freshly made nodes into the dictionary, and the getters look up a key and return
 * empty or nothing when the key is missing or holds another type.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace lumidrop::simulator {

// An owned property list node (a dictionary unless made otherwise).
class Plist {
public:
    Plist() : node_(plist_new_dict()) {}
    // Takes ownership: the destructor will free `node`, so it must not be owned elsewhere.
    explicit Plist(plist_t node) : node_(node) {}
    ~Plist() {
        if (node_)
            plist_free(node_);
    }
    Plist(Plist&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    // Swapping hands the old node to `other`, whose destructor frees it.
    Plist& operator=(Plist&& other) noexcept {
        std::swap(node_, other.node_);
        return *this;
    }
    Plist(const Plist&) = delete;
    Plist& operator=(const Plist&) = delete;

    // XML or binary; nothing when the bytes are no property list.
    static std::optional<Plist> parse(const QByteArray& bytes) {
        plist_t node = nullptr;
        // The size is narrowed to 32 bits for libplist; failure is seen only as a null node.
        plist_from_memory(bytes.constData(), std::uint32_t(bytes.size()), &node);
        if (!node)
            return std::nullopt;
        return Plist(node);
    }

    plist_t node() const { return node_; }
    // Gives the node to the caller, such as a parent dictionary in `set`; the destructor then
    // skips it because `node_` is null.
    plist_t release() {
        plist_t node = node_;
        node_ = nullptr;
        return node;
    }

    QByteArray toXml() const {
        char* xml = nullptr;
        std::uint32_t length = 0;
        plist_to_xml(node_, &xml, &length);
        QByteArray bytes(xml, length);
        plist_to_xml_free(xml);
        return bytes;
    }

    // The dictionary takes ownership of `value`, so pass a fresh node or a released one, never one
    // another Plist still owns.
    void set(const char* key, plist_t value) { plist_dict_set_item(node_, key, value); }
    void set(const char* key, const QString& value) {
        set(key, plist_new_string(value.toUtf8().constData()));
    }
    void set(const char* key, const char* value) { set(key, plist_new_string(value)); }
    void setUint(const char* key, std::uint64_t value) { set(key, plist_new_uint(value)); }
    void setBool(const char* key, bool value) { set(key, plist_new_bool(value)); }
    void setData(const char* key, const QByteArray& value) {
        set(key, plist_new_data(value.constData(), std::uint64_t(value.size())));
    }

    // Returns a node borrowed from this tree, which the caller must not free; a non-dictionary
    // node always yields null.
    plist_t item(const char* key) const {
        return plist_get_node_type(node_) == PLIST_DICT ? plist_dict_get_item(node_, key) : nullptr;
    }
    // A missing key, a wrong type and an empty string all give the same empty result; the returned
    // C string is released with `std::free`.
    QString string(const char* key) const {
        plist_t value = item(key);
        if (!value || plist_get_node_type(value) != PLIST_STRING)
            return {};
        char* text = nullptr;
        plist_get_string_val(value, &text);
        const QString result = QString::fromUtf8(text);
        std::free(text);
        return result;
    }
    std::optional<std::uint64_t> uint(const char* key) const {
        plist_t value = item(key);
        if (!value || plist_get_node_type(value) != PLIST_UINT)
            return std::nullopt;
        std::uint64_t number = 0;
        plist_get_uint_val(value, &number);
        return number;
    }
    // Copies the bytes into a QByteArray before freeing libplist's buffer, so the result outlives
    // this Plist.
    std::optional<QByteArray> data(const char* key) const {
        plist_t value = item(key);
        if (!value || plist_get_node_type(value) != PLIST_DATA)
            return std::nullopt;
        char* bytes = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(value, &bytes, &length);
        QByteArray result(bytes, qsizetype(length));
        std::free(bytes);
        return result;
    }

private:
    plist_t node_;
};

}  // namespace lumidrop::simulator
