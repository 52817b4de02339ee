#include "platform/keychain.hpp"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string.h>
#include <thread>

#include <libsecret/secret.h>

#include "platform/env.hpp"

namespace tessarin::platform {

KeychainSecret& KeychainSecret::operator=(KeychainSecret&& other) noexcept {
    if (this != &other) {
        if (!text_.empty()) explicit_bzero(text_.data(), text_.size());
        text_ = std::move(other.text_);
        other.text_.clear();
    }
    return *this;
}

KeychainSecret::~KeychainSecret() {
    if (!text_.empty()) explicit_bzero(text_.data(), text_.size());
}

std::string KeychainSecret::release() noexcept {
    std::string out = std::move(text_);
    text_.clear();
    return out;
}

namespace {

const SecretSchema* schema() {
    static const SecretSchema value = {
        "org.tessarin.Credential",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

template <class T, void (*Free)(T*)>
struct GPtr {
    T* ptr = nullptr;
    GPtr() = default;
    explicit GPtr(T* p) : ptr(p) {}
    GPtr(const GPtr&) = delete;
    GPtr& operator=(const GPtr&) = delete;
    ~GPtr() {
        if (ptr != nullptr) Free(ptr);
    }
};

void unref_object(GObject* object) { g_object_unref(object); }
void free_error(GError* error) { g_error_free(error); }

/// Cancels a call that has not finished within the wait: libsecret's calls
/// themselves wait as long as the service (or a prompt) takes.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds wait) : cancellable_(g_cancellable_new()) {
        watcher_ = std::thread([this, wait] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, wait, [this] { return finished_; })) g_cancellable_cancel(cancellable_);
        });
    }
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* get() const noexcept { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watcher_;
};

KeychainError unavailable(std::string text) { return KeychainError{KeychainError::Kind::Unavailable, std::move(text)}; }

KeychainError error_of(GError* error, std::chrono::milliseconds wait) {
    if (error == nullptr) return KeychainError{KeychainError::Kind::Failed, "unknown keychain failure"};
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return unavailable("the secret service did not answer within " + std::to_string(wait.count()) + " ms");
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR)
        return unavailable(error->message);
    return KeychainError{KeychainError::Kind::Failed, error->message};
}

class SecretServiceKeychain final : public Keychain {
public:
    explicit SecretServiceKeychain(std::chrono::milliseconds wait) : wait_(wait) {}

    std::expected<void, KeychainError> check_available() override {
        auto service = connect();
        if (!service) return std::unexpected(std::move(service.error()));
        g_object_unref(*service);
        return {};
    }

    std::expected<std::optional<KeychainSecret>, KeychainError> read(std::string_view service_name,
                                                                     std::string_view account) override {
        auto service = connect();
        if (!service) return std::unexpected(std::move(service.error()));
        GPtr<GObject, unref_object> owner(G_OBJECT(*service));
        GHashTable* attributes = attributes_of(service_name, account);
        Deadline deadline(wait_);
        GError* raw = nullptr;
        // No SECRET_SEARCH_UNLOCK: unlocking a collection would prompt.
        GList* items = secret_service_search_sync(*service, schema(), attributes, SECRET_SEARCH_LOAD_SECRETS,
                                                  deadline.get(), &raw);
        g_hash_table_unref(attributes);
        GPtr<GError, free_error> error(raw);
        if (error.ptr != nullptr) return std::unexpected(error_of(error.ptr, wait_));
        std::optional<KeychainSecret> found;
        bool locked = false;
        for (GList* at = items; at != nullptr && !found; at = at->next) {
            auto* item = static_cast<SecretItem*>(at->data);
            if (secret_item_get_locked(item)) {
                locked = true;
                continue;
            }
            SecretValue* value = secret_item_get_secret(item);
            if (value == nullptr) continue;
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            found.emplace(std::string(bytes, length));
            secret_value_unref(value);
        }
        g_list_free_full(items, g_object_unref);
        if (!found && locked) return std::unexpected(unavailable("the keyring is locked"));
        return found;
    }

    std::expected<void, KeychainError> write(std::string_view service_name, std::string_view account,
                                             std::string_view secret) override {
        auto service = connect();
        if (!service) return std::unexpected(std::move(service.error()));
        GPtr<GObject, unref_object> owner(G_OBJECT(*service));
        GHashTable* attributes = attributes_of(service_name, account);
        const std::string label = std::string(service_name) + " (" + std::string(account) + ")";
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        Deadline deadline(wait_);
        GError* raw = nullptr;
        const gboolean ok = secret_service_store_sync(*service, schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                      label.c_str(), value, deadline.get(), &raw);
        secret_value_unref(value);
        g_hash_table_unref(attributes);
        GPtr<GError, free_error> error(raw);
        if (!ok) return std::unexpected(error_of(error.ptr, wait_));
        return {};
    }

    std::expected<bool, KeychainError> remove(std::string_view service_name, std::string_view account) override {
        auto service = connect();
        if (!service) return std::unexpected(std::move(service.error()));
        GPtr<GObject, unref_object> owner(G_OBJECT(*service));
        GHashTable* attributes = attributes_of(service_name, account);
        Deadline deadline(wait_);
        GError* raw = nullptr;
        const gboolean removed = secret_service_clear_sync(*service, schema(), attributes, deadline.get(), &raw);
        g_hash_table_unref(attributes);
        GPtr<GError, free_error> error(raw);
        if (error.ptr != nullptr) return std::unexpected(error_of(error.ptr, wait_));
        return removed != FALSE;
    }

private:
    /// A session with the service, or why there is none. Without a bus
    /// address GLib would try to launch a bus through X11: that is refused.
    std::expected<SecretService*, KeychainError> connect() {
        const Environment& env = environment();
        const auto address = env.get("DBUS_SESSION_BUS_ADDRESS");
        if (!address || address->empty()) {
            const auto runtime = env.get("XDG_RUNTIME_DIR");
            std::error_code ec;
            if (!runtime || runtime->empty() ||
                !std::filesystem::exists(std::filesystem::path(*runtime) / "bus", ec))
                return std::unexpected(unavailable("no session bus"));
        }
        Deadline deadline(wait_);
        GError* raw = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.get(), &raw);
        GPtr<GError, free_error> error(raw);
        if (service == nullptr) {
            KeychainError out = error_of(error.ptr, wait_);
            out.kind = KeychainError::Kind::Unavailable;
            return std::unexpected(std::move(out));
        }
        return service;
    }

    static GHashTable* attributes_of(std::string_view service, std::string_view account) {
        GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        g_hash_table_insert(table, g_strdup("service"), g_strndup(service.data(), service.size()));
        g_hash_table_insert(table, g_strdup("account"), g_strndup(account.data(), account.size()));
        return table;
    }

    std::chrono::milliseconds wait_;
};

}  // namespace

std::unique_ptr<Keychain> make_secret_service_keychain(std::chrono::milliseconds wait) {
    return std::make_unique<SecretServiceKeychain>(wait);
}

}  // namespace tessarin::platform
