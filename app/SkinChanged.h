#pragma once
// The skin-changed broadcast: the skin window announces a new background, every registered
// receiver (the main window) gets its own copy. UI thread only.

#include "ui/UiTypes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quorix {

class CPaintManagerUI;

struct SkinChangedParam {
    bool bColor = false;    // true: a background colour; false: a background image
    UiColor color = 0;      // used when bColor
    std::string bgimage;    // relative to the skin folder or absolute; used when !bColor
};

template <typename ReturnT, typename ParamT> class ReceiverImpl;

// Hands a copy of each broadcast to every receiver, in registration order.
template <typename ReturnT, typename ParamT>
class ObserverImpl {
public:
    using Receiver = ReceiverImpl<ReturnT, ParamT>;

    ObserverImpl() = default;
    ObserverImpl(const ObserverImpl&) = delete;
    ObserverImpl& operator=(const ObserverImpl&) = delete;
    ~ObserverImpl() { RemoveAllReceivers(); }

    void AddReceiver(Receiver* receiver) {
        if (!receiver || Contains(receiver)) return;
        receivers_.push_back(receiver);
        receiver->AddObserver(this);
    }
    void RemoveReceiver(Receiver* receiver) {
        auto it = std::find(receivers_.begin(), receivers_.end(), receiver);
        if (it == receivers_.end()) return;
        receivers_.erase(it);
        receiver->RemoveObserver(this);
    }
    void RemoveAllReceivers() {
        while (!receivers_.empty()) RemoveReceiver(receivers_.front());
    }
    // A receiver may leave (or be destroyed) while a broadcast runs: it is then skipped.
    void Broadcast(const ParamT& param) {
        std::vector<Receiver*> order = receivers_;
        for (Receiver* receiver : order)
            if (Contains(receiver)) receiver->Receive(ParamT(param));
    }
    bool Contains(const Receiver* receiver) const {
        return std::find(receivers_.begin(), receivers_.end(), receiver) != receivers_.end();
    }
    size_t ReceiverCount() const { return receivers_.size(); }

private:
    std::vector<Receiver*> receivers_;
};

// The receiving side: leaves every observer it joined when it is destroyed.
template <typename ReturnT, typename ParamT>
class ReceiverImpl {
public:
    using Observer = ObserverImpl<ReturnT, ParamT>;

    ReceiverImpl() = default;
    ReceiverImpl(const ReceiverImpl&) = delete;
    ReceiverImpl& operator=(const ReceiverImpl&) = delete;
    virtual ~ReceiverImpl() {
        while (!observers_.empty()) observers_.back()->RemoveReceiver(this);
    }

    virtual ReturnT Receive(ParamT param) = 0;

private:
    friend class ObserverImpl<ReturnT, ParamT>;
    void AddObserver(Observer* observer) { observers_.push_back(observer); }
    void RemoveObserver(Observer* observer) { std::erase(observers_, observer); }

    std::vector<Observer*> observers_;
};

using SkinChangedObserver = ObserverImpl<int, SkinChangedParam>;
using SkinChangedReceiver = ReceiverImpl<int, SkinChangedParam>;

// The process-wide observer, made on first use.
SkinChangedObserver& GetSkinChangedObserver();
// Tests: every receiver leaves.
void ResetSkinChangedObserver();

// Shows the choice on a window's "root" control: a colour clears the image, an image clears
// the colour. False when the window has no "root".
bool ApplySkinChanged(CPaintManagerUI& manager, const SkinChangedParam& param);

}  // namespace quorix
