#pragma once
// The shell's two pools: one for command bodies and helper tasks, one for blocking file work.
#include "base/worker_pool.h"

namespace fenk {

// Created on first use.
WorkerPool& worker_pool();
WorkerPool& blocking_pool();

}
