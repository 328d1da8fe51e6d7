// Passwords and keys: never from the command line, wiped after use.
#include "cli.h"

#include <cerrno>

namespace qelkit_cli {

Secret::~Secret() {
    wipe(text_.data(), text_.size());
    // Also the spare capacity, where earlier contents may linger.
    wipe(text_.data(), text_.capacity());
}

Secret::Secret(Secret&& other) noexcept {
    text_.swap(other.text_);
}

namespace {

// A password file holds the password on its first line; the line end is not
// part of it.
void cutAtLineEnd(std::string& s) {
    size_t end = s.find_first_of("\r\n");
    if (end != std::string::npos) {
        wipe(&s[end], s.size() - end);
        s.resize(end);
    }
}

}  // namespace

Secret readPassword(const PasswordSource& source, bool confirm) {
    Secret secret;
    if (!source.file.empty()) {
        Secret all = readKeyFile(source.file);
        secret.text().assign(all.text());
        cutAtLineEnd(secret.text());
    } else if (source.fd >= 0) {
        if (!readDescriptor(source.fd, secret.text()))
            fail(kIo, "password descriptor " + std::to_string(source.fd) + ": cannot be read");
        cutAtLineEnd(secret.text());
    } else {
        if (!readHiddenLine("Password: ", secret.text()))
            fail(kUsage, "no terminal to ask for the password; use --password-file or --password-fd");
        if (confirm) {
            Secret again;
            if (!readHiddenLine("Password again: ", again.text()) || again.text() != secret.text())
                fail(kUsage, "the passwords do not match");
        }
    }
    if (secret.text().empty()) fail(kUsage, "the password is empty");
    return secret;
}

Secret readKeyFile(const std::string& path) {
    Secret key;
    Input in(path);
    // Room for the whole file first, so no growth leaves copies behind.
    if (in.size() > 0) key.text().reserve(static_cast<size_t>(in.size()) + 1);
    char buf[4096];
    for (size_t n; (n = in.read(buf, sizeof buf)) != 0;) key.text().append(buf, n);
    wipe(buf, sizeof buf);
    return key;
}

}  // namespace qelkit_cli
