// The per-thread contexts of the tile walks.
#pragma once

// Allocates the store contexts; released again by dispose_store_contexts.
void allocate_store_contexts();
void dispose_store_contexts();
