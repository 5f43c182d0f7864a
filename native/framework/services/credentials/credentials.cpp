// Named secrets (the user's API keys) in the desktop's Secret Service. When no
// Secret Service answers, keys live in memory for this run only and every
// answer says so; they are never written anywhere else and never logged.
#include <libsecret/secret.h>

#include <map>
#include <memory>

#include "fw/args.hpp"
#include "fw/gobject.hpp"
#include "fw/services.hpp"

namespace fw::services {
namespace {

// A secret as libsecret hands it out: freed (and scrubbed) by libsecret.
using secret_text = handle<gchar, secret_password_free>;

// Scrubs a key from memory once it has been handed on.
void wipe(std::string& s) {
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

class credential_store {
public:
    // `schema_name` is the application's ("{identifier}.Credential" unless it names one).
    credential_store(std::string app, std::string schema_name)
        : app_(std::move(app)), schema_name_(std::move(schema_name)),
          schema_{schema_name_.c_str(),
                  SECRET_SCHEMA_NONE,
                  {{"app", SECRET_SCHEMA_ATTRIBUTE_STRING},
                   {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                   {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                  0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr} {}
    credential_store(const credential_store&) = delete;
    credential_store& operator=(const credential_store&) = delete;

    // All calls run on the worker thread.
    bool secure() {
        if (!probed_) {
            probed_ = true;
            // Reachable means a lookup that gets an answer (found or not): that
            // starts a service that is installed but not yet running.
            GError* e = nullptr;
            secret_text v(secret_password_lookup_sync(schema(), nullptr, &e, "app", app_.c_str(), "name",
                                                      "--reachability-probe--", nullptr));
            secure_ = e == nullptr;
            gerror_ptr dropped(e);
        }
        return secure_;
    }

    result<std::optional<std::string>> get(const std::string& name) {
        if (!secure()) {
            auto it = memory_.find(name);
            if (it == memory_.end()) return std::optional<std::string>();
            return std::optional<std::string>(it->second);
        }
        GError* e = nullptr;
        secret_text v(secret_password_lookup_sync(schema(), nullptr, &e, "app", app_.c_str(), "name", name.c_str(), nullptr));
        if (e) return from_secret_error(e);
        if (!v) return std::optional<std::string>();
        return std::optional<std::string>(std::string(v.get()));
    }

    result<void> set(const std::string& name, const std::string& value) {
        if (!secure()) {
            memory_[name] = value;
            return {};
        }
        GError* e = nullptr;
        std::string label = app_ + ": " + name;
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &e,
                                   "app", app_.c_str(), "name", name.c_str(), nullptr);
        if (e) return from_secret_error(e);
        return {};
    }

    result<void> remove(const std::string& name) {
        if (!secure()) {
            if (auto it = memory_.find(name); it != memory_.end()) {
                wipe(it->second);
                memory_.erase(it);
            }
            return {};
        }
        GError* e = nullptr;
        secret_password_clear_sync(schema(), nullptr, &e, "app", app_.c_str(), "name", name.c_str(), nullptr);
        if (e) return from_secret_error(e);
        return {};
    }

private:
    const SecretSchema* schema() const { return &schema_; }

    std::string app_;
    std::string schema_name_;  // before schema_, which points into it
    SecretSchema schema_;
    bool probed_ = false, secure_ = false;
    std::map<std::string, std::string> memory_;
};

class credentials_service final : public plugin {
public:
    std::string name() const override { return "credentials"; }

    result<void> install(app& a, registry& ops) override {
        app_ = &a;
        const auto& package = a.context().package;
        const std::string owner = package.identifier.empty() ? package.name : package.identifier;
        const std::string& schema = a.context().names.secret_schema;
        store_ = std::make_shared<credential_store>(owner, schema.empty() ? owner + ".Credential" : schema);
        using s = credentials_service;
        static constexpr op_entry<s> table[] = {
            {"credentials.get", [](s& self, call c, reply r) { self.run(std::move(c), r, op::get); }},
            {"credentials.set", [](s& self, call c, reply r) { self.run(std::move(c), r, op::set); }},
            {"credentials.delete", [](s& self, call c, reply r) { self.run(std::move(c), r, op::remove); }},
        };
        return ops.add_all(*this, table);
    }

private:
    enum class op { get, set, remove };

    void run(call c, reply r, op o) {
        args in(c.args, c.name);
        if (auto ok = in.check_object(); !ok) return r.reject(ok.err().message);
        auto given = in.text("name");
        if (!given) return r.reject(given.err().message);
        std::string name = given.value();
        if (name.empty()) return r.reject("credentials: an entry name is required");
        std::string value;
        if (o == op::set) {
            auto v = in.text("value");
            if (!v) return r.reject(v.err().message);
            value = std::move(v.value());
            // The key is no longer needed in the call's JSON.
            c.args["value"] = "";
        }
        app_->run_in_background(r, [store = store_, r, o, name, value]() mutable {
            json out;
            std::string failure;
            if (o == op::get) {
                auto v = store->get(name);
                if (v) out["value"] = v.value() ? json(*v.value()) : json(nullptr);
                else failure = v.err().message;
                if (v && v.value()) wipe(*v.value());
            } else {
                auto done = o == op::set ? store->set(name, value) : store->remove(name);
                if (!done) failure = done.err().message;
                wipe(value);
            }
            if (!failure.empty()) return r.reject("credential store: " + failure);
            out["store"] = store->secure() ? "secure" : "memory";
            r.resolve(std::move(out));
        });
    }

    app* app_ = nullptr;
    std::shared_ptr<credential_store> store_;
};

}  // namespace

std::unique_ptr<plugin> credentials() { return std::make_unique<credentials_service>(); }

}  // namespace fw::services
