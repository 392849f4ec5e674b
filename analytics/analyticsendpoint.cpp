/*
 * Keeps one process-wide endpoint behind a mutex, filled from the build settings on first use;
 * readers get a copy taken under the lock, and the test setter replaces it.
 */
#include "analyticsendpoint.h"

#include "buildsettings.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

struct EndpointStore
{
    QMutex mutex;
    AnalyticsEndpoint endpoint {QString::fromUtf8(BuildSettings::analyticsOrigin),
                                QString::fromUtf8(BuildSettings::analyticsMeasurementId),
                                QString::fromUtf8(BuildSettings::analyticsApiSecret)};
};

EndpointStore &store()
{
    // Built on the first call to store(), even when first calls race.
    static EndpointStore instance;
    return instance;
}

} // namespace

AnalyticsEndpoint analyticsEndpoint()
{
    EndpointStore &s = store();
    QMutexLocker lock(&s.mutex);
    return s.endpoint;
}

void setAnalyticsEndpointForTesting(const AnalyticsEndpoint &endpoint)
{
    EndpointStore &s = store();
    QMutexLocker lock(&s.mutex);
    s.endpoint = endpoint;
}
