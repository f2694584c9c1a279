#include "platform/snmp/SecurityModels.h"

#include <mutex>

namespace platform::snmp {

SecurityModels& SecurityModels::getInstance() {
    // Never destroyed: the receive thread may consult it while statics are torn down.
    static SecurityModels* instance = new SecurityModels;
    return *instance;
}

void SecurityModels::addSecurityModel(std::shared_ptr<SecurityModel> model) {
    if (!model) return;
    std::unique_lock lock(mutex_);
    models_[model->getID()] = std::move(model);
}

std::shared_ptr<SecurityModel> SecurityModels::removeSecurityModel(int id) {
    std::unique_lock lock(mutex_);
    auto it = models_.find(id);
    if (it == models_.end()) return nullptr;
    auto model = std::move(it->second);
    models_.erase(it);
    return model;
}

std::shared_ptr<SecurityModel> SecurityModels::getSecurityModel(int id) const {
    std::shared_lock lock(mutex_);
    auto it = models_.find(id);
    return it == models_.end() ? nullptr : it->second;
}

}  // namespace platform::snmp
