#include "platform/snmp/TreeUtils.h"

#include <set>
#include <string>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/SnmpConstants.h"

namespace platform::snmp {

std::string TreeEvent::getErrorMessage() const {
    switch (status_) {
        case STATUS_OK:
            return "";
        case STATUS_TIMEOUT:
            return "Request timed out";
        case STATUS_WRONG_ORDER:
            return "Agent did not return variable bindings in lexicographic order";
        case STATUS_REPORT:
            return "Report PDU received";
        case STATUS_IO_ERROR:
        case STATUS_EXCEPTION:
            return exception_ ? lang::describe(exception_) : "Request failed";
        default:
            return "Agent answered with error status " + std::to_string(status_);
    }
}

TreeUtils::TreeUtils(Snmp& session, std::shared_ptr<PDUFactory> factory)
    : session_(session), factory_(std::move(factory)) {
    if (!factory_) throw lang::NullPointerException("factory");
}

std::vector<TreeEvent> TreeUtils::getSubtree(const Target& target, const smi::OID& root) {
    std::vector<TreeEvent> events;
    std::set<smi::OID> askedFrom;
    smi::OID current = root;
    int nonAdvancing = 0;
    while (true) {
        if (!askedFrom.insert(current).second || nonAdvancing > maxNonAdvancing_) {
            events.emplace_back(TreeEvent::STATUS_WRONG_ORDER, std::nullopt,
                                std::vector<smi::VariableBinding>{});
            break;
        }
        std::unique_ptr<PDU> pdu = factory_->createPDU(target);
        if (target.getVersion() == SnmpConstants::VERSION_1) {
            pdu->setType(PDU::GETNEXT);
        } else {
            pdu->setType(PDU::GETBULK);
            pdu->setNonRepeaters(0);
            pdu->setMaxRepetitions(maxRepetitions_);
        }
        pdu->addOID(current);

        ResponseEvent answer;
        try {
            answer = session_.send(*pdu, target);
        } catch (const lang::IOException&) {
            events.emplace_back(TreeEvent::STATUS_IO_ERROR, std::nullopt,
                                std::vector<smi::VariableBinding>{}, nullptr,
                                std::current_exception());
            break;
        } catch (const std::exception&) {
            events.emplace_back(TreeEvent::STATUS_EXCEPTION, std::nullopt,
                                std::vector<smi::VariableBinding>{}, nullptr,
                                std::current_exception());
            break;
        }
        if (answer.getError()) break;  // cancelled: the events so far are the result
        const auto& response = answer.getResponse();
        const auto& peer = answer.getPeerAddress();
        if (!response) {
            events.emplace_back(TreeEvent::STATUS_TIMEOUT, std::nullopt,
                                std::vector<smi::VariableBinding>{});
            break;
        }
        if (response->getType() == PDU::REPORT) {
            events.emplace_back(TreeEvent::STATUS_REPORT, peer, std::vector<smi::VariableBinding>{},
                                response);
            break;
        }
        if (response->getErrorStatus() != PDU::NO_ERROR) {
            events.emplace_back(response->getErrorStatus(), peer,
                                std::vector<smi::VariableBinding>{});
            break;
        }

        std::vector<smi::VariableBinding> batch;
        bool finished = response->size() == 0;
        bool outOfOrder = false;
        const smi::OID* previous = &current;
        for (const auto& vb : response->getVariableBindings()) {
            if (!vb.oid().startsWith(root) || vb.variable()->isException()) {
                finished = true;
                break;
            }
            if (!ignoreOrder_ && vb.oid() <= *previous) {
                outOfOrder = true;
                break;
            }
            batch.push_back(vb);
            previous = &batch.back().oid();
        }
        smi::OID next = batch.empty() ? current : batch.back().oid();
        events.emplace_back(TreeEvent::STATUS_OK, peer, std::move(batch));
        if (outOfOrder) {
            events.emplace_back(TreeEvent::STATUS_WRONG_ORDER, peer,
                                std::vector<smi::VariableBinding>{});
            break;
        }
        if (finished) break;
        nonAdvancing = next > current ? 0 : nonAdvancing + 1;
        current = std::move(next);
    }
    return events;
}

}  // namespace platform::snmp
