#pragma once
// The process locale switched for one test and put back afterwards. GTK switches LC_NUMERIC to
// the user's locale (a decimal comma under es_ES and fr_FR), so the tests of number text run
// under such a locale. A locale this machine lacks must not let a test pass unchecked: the test
// asserts Active() with Missing() as its message (scripts/deps installs locales-all).
//
//     ScopedLocale spanish(LC_ALL, "es_ES.UTF-8");
//     ASSERT_TRUE(spanish.Active()) << spanish.Missing();

#include <clocale>
#include <cstdio>
#include <string>

class ScopedLocale {
  public:
    ScopedLocale(int category, const char* name)
        : category_(category), name_(name), previous_(std::setlocale(category, nullptr)) {
        active_ = std::setlocale(category, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(category_, previous_.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // The locale is in force and writes 2.5 with a decimal comma, as printf does under it.
    bool Active() const {
        if (!active_) return false;
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 2.5);
        return std::string(probe) == "2,5";
    }
    std::string Missing() const {
        return "locale " + name_ + " is missing or has no decimal comma here (scripts/deps " +
               "installs locales-all)";
    }

  private:
    int category_;
    std::string name_;
    std::string previous_;
    bool active_ = false;
};
