/*
 * Forwards the forms' calls to the one device link, so a form depends on the FormLink interface
 * and not on TQxComm itself. Nothing is cached or checked on the way: station numbers, buffers and
 * counts reach the link as the form gave them.
 */
#pragma once
// The narrow link the main window hands its forms, over the device link itself.

#include "forms/common/FormLink.h"
#include "link/Uqxcomm.h"

class LinkForForms final : public FormLink {
public:
    explicit LinkForForms(TQxComm& link) : link_(link) {}

    uint16_t BlockWord(int station, livewords::Block block, int index) override
    {
        return link_.BlockWord(station, block, index);
    }
    int GetLinkState(int station) override { return link_.GetLinkState(station); }
    // Declaring this override hides the base's other SendNew overloads; the using-declaration
    // below keeps them callable on this type.
    void SendNew(int station, const uint8_t* command) override { link_.SendNew(station, command); }
    using FormLink::SendNew;
    void SendFixedAdvance(int station, uint8_t value) override { link_.SendFixedAdvance(station, value); }
    void SendCmpSelect(int station, uint8_t id) override { link_.SendCmpSelect(station, id); }
    int GetSupervisionState(int k) override { return link_.GetSupervisionState(k); }
    int GetQxConnectVersion() override { return link_.GetQxConnectVersion(); }
    uint32_t GetTime() override { return link_.GetTime(); }
    void SetTime(uint32_t seconds) override { link_.SetTime(seconds); }
    void GetRegisterStatus(uint8_t* dest) override { link_.GetRegisterStatus(dest); }
    int ReadRegisters(uint8_t* buffer, int count) override { return link_.ReadRegisters(buffer, count); }
    void EraseRegisters() override { link_.EraseRegisters(); }

private:
    // Held by reference and not owned, so the link must outlive this object.
    TQxComm& link_;
};
