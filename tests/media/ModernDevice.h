#pragma once

#include "common/SharedModernDevice.h"

#include <stdexcept>

namespace lumidrop::test {

// The modern demo device as the media tests read it (never change it: it is shared).
class ModernDevice {
public:
    static const ModernDevice& get() {
        static const ModernDevice device;
        return device;
    }
    const ModernDemoDevice& demo() const { return modernDemo(); }
    const QString& root() const { return sharedModernDevice(); }
    bool ok() const { return QFileInfo(root()).isDir(); }

    const ModernDemoAsset& asset(int number) const {
        for (const ModernDemoAsset& a : demo().assets())
            if (a.number == number)
                return a;
        throw std::out_of_range("no such demo asset");
    }
};

}  // namespace lumidrop::test
