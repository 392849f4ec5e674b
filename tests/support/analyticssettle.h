#pragma once

// Waits until no analytics request sent beside another event's wait is still on its way (each
// ends within its 15 s bound), so that none of a case that has ended reaches the collector
// during the next one. False when one is still out after timeoutMs.
bool analyticsSettled(int timeoutMs = 20000);
