#pragma once
// The desktop's one observer of the core. The player, the metadata manager and the recorder call
// it on their own threads, with their locks held; it only posts the event to the window thread
// (QueuedCalls: no Qt object is made on the notifying thread), which then emits the matching signal. Events arrive in the order
// they were notified, whichever observer list raised them. No notifying thread ever waits for the
// window thread: the player notifies states under its state lock, and the window thread takes
// that lock when it presses Stop.
//
// Threads: construct, destroy and connect on the window thread (the thread the object lives in).
// The observer operations may be called from any thread. Signals are emitted on the window thread.

#include <QObject>

#include "bridge/QueuedCalls.h"
#include "meta/MetaObserver.h"
#include "player/ControlInterface.h"
#include "recorder/RecorderObserver.h"

class MetaManager;
class RecorderManager;

class CoreBridge : public QObject,
                   public Player::ActionObserver,
                   public Player::StateObserver,
                   public MetaObserver,
                   public RecorderObserver {
    Q_OBJECT
public:
    // Subscribes to all four lists; the three must outlive the bridge.
    CoreBridge(Player::ControlInterface& player, MetaManager& meta, RecorderManager& recorder,
               QObject* parent = nullptr);
    // Unsubscribes first (removal waits for a notification in progress), so nothing arrives after.
    ~CoreBridge() override;
    CoreBridge(const CoreBridge&) = delete;
    CoreBridge& operator=(const CoreBridge&) = delete;

    void onAction(Player::ActionEvent event) override;
    void onStateChanged(Player::State state) override;
    void metaChanged(int32_t event) override;
    void recorderChanged(int32_t event) override;

signals:
    void stateChanged(int state);
    void actionArrived(int action, const QString& text);
    void metaEvent(int event);
    void recorderEvent(int event);

private:
    Player::ControlInterface& player_;
    MetaManager& meta_;
    RecorderManager& recorder_;
    QueuedCalls calls_; // each emits one event's signal
};
