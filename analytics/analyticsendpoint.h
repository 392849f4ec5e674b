#pragma once

#include <QString>

// Where analytics events go: the collection origin (scheme and host) and the Measurement
// Protocol credentials. An empty measurement id or api secret means no request at all.
struct AnalyticsEndpoint
{
    QString origin;
    QString measurementId;
    QString apiSecret;
};

// The endpoint the tracker is built with: the build-time values unless a test replaced them.
AnalyticsEndpoint analyticsEndpoint();

// Points the tracker at a test server. Tests only, and only before the first
// MGA4Tracker::instance(): the tracker copies the values once. A release build never calls it.
void setAnalyticsEndpointForTesting(const AnalyticsEndpoint &endpoint);
