// The actor pool: 50 records, a last-in first-out free list, and three
// intrusive layers closed by head and tail sentinels.
#include <cstring>

#include "engine/actor.h"

Actor ActorPool[PoolSize];
Actor* firstFreeActor;
Layer Layers[LayerCount];

void InitActorPool() {
    for (int i = 0; i < PoolSize - 1; ++i) ActorPool[i].freeLink = &ActorPool[i + 1];
    ActorPool[PoolSize - 1].freeLink = nullptr;
    firstFreeActor = &ActorPool[0];
    for (Layer& layer : Layers) {
        layer.head.prev = nullptr;
        layer.head.next = &layer.tail;
        layer.tail.prev = &layer.head;
        layer.tail.next = nullptr;
    }
}

Actor* SpawnActor(BehaviourFn behaviour, int layerIndex) {
    Actor* a = firstFreeActor;
    if (!a) return nullptr;
    firstFreeActor = a->freeLink;
    a->behaviour = behaviour;
    Layer& layer = Layers[layerIndex & 0xFF];
    a->prev = layer.tail.prev;
    a->next = &layer.tail;
    layer.tail.prev->next = a;
    layer.tail.prev = a;
    return a;
}

void ReleaseActor(Actor* a) {
    Actor* prev = a->prev;
    Actor* next = a->next;
    next->prev = prev;
    prev->next = next;
    std::memset(static_cast<void*>(a), 0, sizeof *a);
    a->freeLink = firstFreeActor;
    firstFreeActor = a;
    // Kept so that a layer walk standing on this record can go on to its old successor.
    a->prev = prev;
    a->next = next;
}

void SetBehaviour(Actor* a, BehaviourFn behaviour) { a->behaviour = behaviour; }

void TickAllLayers() {
    for (int layer = 0; layer < LayerCount; ++layer) {
        Actor* a = FirstInLayer(layer);
        while (!IsLayerEnd(layer, a)) {
            a->behaviour(a);
            a = a->next;   // as it stands after the call: release writes it back
        }
    }
}
