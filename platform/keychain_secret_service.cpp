/*
 * Keeps credentials in the Secret Service through libsecret, which is opened at run time instead
 * of linked. Each operation starts with connect(), which looks for a session bus, gets the shared
 * function table and opens a session. Reading, writing and removing then build an attribute table,
 * make one blocking libsecret call under a Deadline and turn a failure into a KeychainError.
 * Connecting and the call after it each get the full wait, so with 3000 ms an operation can take
 * about 6000. Sessions are not kept between operations; only the function table is shared.
 */
#include "platform/keychain.hpp"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string.h>
#include <thread>

#include <libsecret/secret.h>

#include "platform/env.hpp"
#include "platform/shared_library.hpp"

namespace tessarin::platform {

// The old secret is wiped before its buffer is reused or freed. Without the self-assignment test,
// assigning a secret to itself would wipe it.
KeychainSecret& KeychainSecret::operator=(KeychainSecret&& other) noexcept {
    if (this != &other) {
        if (!text_.empty()) explicit_bzero(text_.data(), text_.size());
        text_ = std::move(other.text_);
        other.text_.clear();
    }
    return *this;
}

// explicit_bzero is used because a compiler may drop an ordinary memset on memory that is about to
// be freed.
KeychainSecret::~KeychainSecret() {
    if (!text_.empty()) explicit_bzero(text_.data(), text_.size());
}

// The result is a plain string that this class no longer wipes, so that duty passes to the caller.
// The clear is needed because a moved-from string has no specified content.
std::string KeychainSecret::release() noexcept {
    std::string out = std::move(text_);
    text_.clear();
    return out;
}

namespace {

// libsecret and the GLib beneath it are opened by the first call that reaches
// for the service: most runs never do, and linking them would load five more
// libraries into every start. The members are not named as GLib's functions,
// some of which are also macros.
#define TESSARIN_SECRET_FUNCTIONS(X)                   \
    X(cancellable_new, g_cancellable_new)              \
    X(cancellable_cancel, g_cancellable_cancel)        \
    X(object_unref, g_object_unref)                    \
    X(error_free, g_error_free)                        \
    X(error_matches, g_error_matches)                  \
    X(io_error_quark, g_io_error_quark)                \
    X(dbus_error_quark, g_dbus_error_quark)            \
    X(spawn_error_quark, g_spawn_error_quark)          \
    X(hash_table_new_full, g_hash_table_new_full)      \
    X(hash_table_insert, g_hash_table_insert)          \
    X(hash_table_unref, g_hash_table_unref)            \
    X(str_hash, g_str_hash)                            \
    X(str_equal, g_str_equal)                          \
    X(free, g_free)                                    \
    X(strdup, g_strdup)                                \
    X(strndup, g_strndup)                              \
    X(list_free_full, g_list_free_full)                \
    X(service_get_sync, secret_service_get_sync)       \
    X(service_search_sync, secret_service_search_sync) \
    X(service_store_sync, secret_service_store_sync)   \
    X(service_clear_sync, secret_service_clear_sync)   \
    X(item_get_locked, secret_item_get_locked)         \
    X(item_get_secret, secret_item_get_secret)         \
    X(value_new, secret_value_new)                     \
    X(value_get, secret_value_get)                     \
    X(value_unref, secret_value_unref)

/// The functions of libsecret and GLib that the keychain calls.
struct SecretApi {
// Each pointer takes its type from the header's declaration. decltype does not evaluate its
// operand, so this creates no link-time reference to the function.
#define TESSARIN_SECRET_MEMBER(member, symbol) decltype(&::symbol) member = nullptr;
    TESSARIN_SECRET_FUNCTIONS(TESSARIN_SECRET_MEMBER)
#undef TESSARIN_SECRET_MEMBER

    static std::expected<SecretApi, std::string> load() {
        constexpr const char* soname = "libsecret-1.so.0";
        auto library = SharedLibrary::open(soname);
        if (!library) return std::unexpected(std::move(library.error()));
        SecretApi api;
// The first missing symbol ends the load, so a SecretApi that is returned has all its pointers set
// and callers need no null checks. A missing secret_value_get gives "libsecret-1.so.0: no
// secret_value_get".
#define TESSARIN_SECRET_RESOLVE(member, symbol)                   \
    api.member = library->function<decltype(&::symbol)>(#symbol); \
    if (api.member == nullptr) return std::unexpected(std::string(soname) + ": no " #symbol);
        TESSARIN_SECRET_FUNCTIONS(TESSARIN_SECRET_RESOLVE)
#undef TESSARIN_SECRET_RESOLVE
        return api;
    }
};

#undef TESSARIN_SECRET_FUNCTIONS

/// The library, opened once; the loader's words when it cannot be. Never
/// destroyed, as a call may still be running on another thread at exit.
const std::expected<SecretApi, std::string>& secret_api() {
    // The static makes concurrent first calls wait for a single load. A failed load is kept as
    // well, so it is not tried again in this process.
    static const auto& api = *new std::expected<SecretApi, std::string>(SecretApi::load());
    return api;
}

const SecretSchema* schema() {
    // DONT_MATCH_NAME makes lookups compare the attributes and not the schema name. The attribute
    // with a null name ends the list.
    static const SecretSchema value = {
        "org.tessarin.Credential",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &value;
}

/// Owns a GLib pointer and hands it to `release` at the end of the scope.
template <class T>
struct GPtr {
    T* ptr;
    void (*release)(T*);
    GPtr(T* p, void (*r)(T*)) : ptr(p), release(r) {}
    GPtr(const GPtr&) = delete;
    GPtr& operator=(const GPtr&) = delete;
    // Null is skipped, so a GError slot that the call left unfilled can be wrapped as it is.
    ~GPtr() {
        if (ptr != nullptr) release(ptr);
    }
};

/// Cancels a call that has not finished within the wait: libsecret's calls
/// themselves wait as long as the service (or a prompt) takes.
class Deadline {
public:
    // The thread starts in the constructor's body, when the mutex, condition and flag it uses
    // already exist. wait_for returns the flag: true means the call ended first, false that the
    // wait ran out, and only then is the call cancelled. Testing the flag also covers a finish
    // that comes before the thread begins to wait.
    Deadline(const SecretApi& api, std::chrono::milliseconds wait) : api_(api), cancellable_(api.cancellable_new()) {
        watcher_ = std::thread([this, wait] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, wait, [this] { return finished_; })) api_.cancellable_cancel(cancellable_);
        });
    }
    // The order matters. The lock must be released before the join, or the watcher could not take
    // it back to wake up. The join must come before the unref, as the watcher may still be using
    // the cancellable.
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        watcher_.join();
        api_.object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // Borrowed: valid only while this Deadline lives.
    GCancellable* get() const noexcept { return cancellable_; }

private:
    const SecretApi& api_;
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watcher_;
};

KeychainError unavailable(std::string text) { return KeychainError{KeychainError::Kind::Unavailable, std::move(text)}; }

// Cancellation belongs to the I/O domain too, so it is tested first to get the text that names the
// wait. Other D-Bus, I/O and spawn errors mean the service was not reached; the remaining domains
// count as Failed. The message is copied, so the caller may free the error afterwards.
KeychainError error_of(const SecretApi& api, GError* error, std::chrono::milliseconds wait) {
    if (error == nullptr) return KeychainError{KeychainError::Kind::Failed, "unknown keychain failure"};
    const GQuark io_error = api.io_error_quark();
    if (api.error_matches(error, io_error, G_IO_ERROR_CANCELLED))
        return unavailable("the secret service did not answer within " + std::to_string(wait.count()) + " ms");
    if (error->domain == api.dbus_error_quark() || error->domain == io_error ||
        error->domain == api.spawn_error_quark())
        return unavailable(error->message);
    return KeychainError{KeychainError::Kind::Failed, error->message};
}

/// A session with the service and the library it came from.
struct Session {
    Session(const SecretApi& library, SecretService* session)
        : api(library), service(session), owner(session, library.object_unref) {}
    const SecretApi& api;
    SecretService* service;
    // Holds the same object as `service` and is the one that gives the reference up. It is untyped
    // because g_object_unref takes an untyped pointer.
    GPtr<void> owner;
};

class SecretServiceKeychain final : public Keychain {
public:
    explicit SecretServiceKeychain(std::chrono::milliseconds wait) : wait_(wait) {}

    // Opens a session and drops it. No collection is looked at, so this can succeed while read()
    // reports a locked keyring.
    std::expected<void, KeychainError> check_available() override {
        auto session = connect();
        if (!session) return std::unexpected(std::move(session.error()));
        return {};
    }

    std::expected<std::optional<KeychainSecret>, KeychainError> read(std::string_view service_name,
                                                                     std::string_view account) override {
        auto session = connect();
        if (!session) return std::unexpected(std::move(session.error()));
        const SecretApi& api = session->api;
        GHashTable* attributes = attributes_of(api, service_name, account);
        Deadline deadline(api, wait_);
        GError* raw = nullptr;
        // No SECRET_SEARCH_UNLOCK: unlocking a collection would prompt.
        GList* items = api.service_search_sync(session->service, schema(), attributes, SECRET_SEARCH_LOAD_SECRETS,
                                               deadline.get(), &raw);
        // Released before the error test, so that the early return does not leak it.
        api.hash_table_unref(attributes);
        const GPtr<GError> error(raw, api.error_free);
        // A null list is also how "no match" looks, so only the error tells a failure apart.
        if (error.ptr != nullptr) return std::unexpected(error_of(api, error.ptr, wait_));
        std::optional<KeychainSecret> found;
        bool locked = false;
        // Stops at the first item that yields a secret and remembers whether a locked one was
        // passed. A list with just a locked item ends as Unavailable, an empty list as no entry.
        for (GList* at = items; at != nullptr && !found; at = at->next) {
            auto* item = static_cast<SecretItem*>(at->data);
            if (api.item_get_locked(item)) {
                locked = true;
                continue;
            }
            SecretValue* value = api.item_get_secret(item);
            if (value == nullptr) continue;
            gsize length = 0;
            const gchar* bytes = api.value_get(value, &length);
            // The bytes belong to `value`, so they are copied before it is released. The explicit
            // length keeps any zero bytes in the secret.
            found.emplace(std::string(bytes, length));
            api.value_unref(value);
        }
        api.list_free_full(items, api.object_unref);
        // Keeps a locked entry from being taken for a missing one.
        if (!found && locked) return std::unexpected(unavailable("the keyring is locked"));
        return found;
    }

    std::expected<void, KeychainError> write(std::string_view service_name, std::string_view account,
                                             std::string_view secret) override {
        auto session = connect();
        if (!session) return std::unexpected(std::move(session.error()));
        const SecretApi& api = session->api;
        GHashTable* attributes = attributes_of(api, service_name, account);
        // Only for people browsing the keyring; lookups go by the attributes. Service "sync" and
        // account "main" give "sync (main)".
        const std::string label = std::string(service_name) + " (" + std::string(account) + ")";
        SecretValue* value = api.value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        Deadline deadline(api, wait_);
        GError* raw = nullptr;
        const gboolean ok = api.service_store_sync(session->service, schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                   label.c_str(), value, deadline.get(), &raw);
        api.value_unref(value);
        api.hash_table_unref(attributes);
        const GPtr<GError> error(raw, api.error_free);
        // Success is judged by the returned flag here. Should it be false with no error set,
        // error_of() still supplies a failure.
        if (!ok) return std::unexpected(error_of(api, error.ptr, wait_));
        return {};
    }

    std::expected<bool, KeychainError> remove(std::string_view service_name, std::string_view account) override {
        auto session = connect();
        if (!session) return std::unexpected(std::move(session.error()));
        const SecretApi& api = session->api;
        GHashTable* attributes = attributes_of(api, service_name, account);
        Deadline deadline(api, wait_);
        GError* raw = nullptr;
        const gboolean removed = api.service_clear_sync(session->service, schema(), attributes, deadline.get(), &raw);
        api.hash_table_unref(attributes);
        const GPtr<GError> error(raw, api.error_free);
        // A false result can mean a failure or that nothing matched, so the error is tested first;
        // after that, false means there was no entry.
        if (error.ptr != nullptr) return std::unexpected(error_of(api, error.ptr, wait_));
        return removed != FALSE;
    }

private:
    /// A session with the service, or why there is none. Without a bus
    /// address GLib would try to launch a bus through X11: that is refused.
    /// A system without libsecret has no store either.
    std::expected<Session, KeychainError> connect() {
        const Environment& env = environment();
        const auto address = env.get("DBUS_SESSION_BUS_ADDRESS");
        // An empty variable counts as unset. The error_code overload makes a path that cannot be
        // examined count as absent instead of throwing. As this comes before secret_api(), a run
        // without a bus never loads the library.
        if (!address || address->empty()) {
            const auto runtime = env.get("XDG_RUNTIME_DIR");
            std::error_code ec;
            if (!runtime || runtime->empty() || !std::filesystem::exists(std::filesystem::path(*runtime) / "bus", ec))
                return std::unexpected(unavailable("no session bus"));
        }
        const auto& loaded = secret_api();
        if (!loaded) return std::unexpected(unavailable(loaded.error()));
        const SecretApi& api = *loaded;
        Deadline deadline(api, wait_);
        GError* raw = nullptr;
        // OPEN_SESSION has the session set up now, under this deadline.
        SecretService* service = api.service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.get(), &raw);
        const GPtr<GError> error(raw, api.error_free);
        if (service == nullptr) {
            KeychainError out = error_of(api, error.ptr, wait_);
            // Whatever the error's domain, no service means no store, so a Failed from error_of()
            // is overridden and its text kept.
            out.kind = KeychainError::Kind::Unavailable;
            return std::unexpected(std::move(out));
        }
        // Session can be neither copied nor moved because of its GPtr, so it is built in place
        // inside the result.
        return std::expected<Session, KeychainError>(std::in_place, api, service);
    }

    // The table frees its keys and values with g_free, so even the literal names must be
    // duplicated. The names must match those in schema(). The caller releases the table.
    static GHashTable* attributes_of(const SecretApi& api, std::string_view service, std::string_view account) {
        GHashTable* table = api.hash_table_new_full(api.str_hash, api.str_equal, api.free, api.free);
        api.hash_table_insert(table, api.strdup("service"), api.strndup(service.data(), service.size()));
        api.hash_table_insert(table, api.strdup("account"), api.strndup(account.data(), account.size()));
        return table;
    }

    std::chrono::milliseconds wait_;
};

}  // namespace

// Contacts nothing yet: a missing bus or library shows up at the first operation.
std::unique_ptr<Keychain> make_secret_service_keychain(std::chrono::milliseconds wait) {
    return std::make_unique<SecretServiceKeychain>(wait);
}

}  // namespace tessarin::platform
