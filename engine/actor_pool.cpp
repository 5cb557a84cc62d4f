// The actor pool: 50 records, a last-in first-out free list, and three
// intrusive layers closed by head and tail sentinels.
#include <cstring>

#include "engine/scene.h"

void InitActorPool(Scene& scene) {
    Actor* records = scene.pool.actors;
    for (int i = 0; i < PoolSize - 1; ++i) records[i].freeLink = &records[i + 1];
    records[PoolSize - 1].freeLink = nullptr;
    scene.pool.firstFree = &records[0];
    for (Layer& layer : scene.pool.layers) {
        layer.head.prev = nullptr;
        layer.head.next = &layer.tail;
        layer.tail.prev = &layer.head;
        layer.tail.next = nullptr;
    }
}

Actor* SpawnActor(Scene& scene, BehaviourFn behaviour, int layerIndex) {
    Actor* a = scene.pool.firstFree;
    if (!a) return nullptr;
    scene.pool.firstFree = a->freeLink;
    a->behaviour = behaviour;
    Layer& layer = scene.pool.layers[layerIndex & 0xFF];
    a->prev = layer.tail.prev;
    a->next = &layer.tail;
    layer.tail.prev->next = a;
    layer.tail.prev = a;
    return a;
}

void ReleaseActor(Scene& scene, Actor* a) {
    Actor* prev = a->prev;
    Actor* next = a->next;
    next->prev = prev;
    prev->next = next;
    std::memset(static_cast<void*>(a), 0, sizeof *a);
    a->freeLink = scene.pool.firstFree;
    scene.pool.firstFree = a;
    // Kept so that a layer walk standing on this record can go on to its old successor.
    a->prev = prev;
    a->next = next;
}

void TickAllLayers(Scene& scene) {
    for (int layer = 0; layer < LayerCount; ++layer) {
        Actor* a = FirstInLayer(scene, layer);
        while (!IsLayerEnd(scene, layer, a)) {
            a->behaviour(scene, a);
            a = a->next;   // as it stands after the call: release writes it back
        }
    }
}
