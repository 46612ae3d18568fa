#pragma once

// The core's abstract service classes under the names the interface gives them.

#include "archive/reader.hpp"
#include "archive/writer.hpp"
#include "base/pass_records.hpp"
#include "services/services.hpp"

namespace quillex::boundary::services {

using archive::ArchiveImportTarget;
using archive::ArchiveWriteSource;
using base::pass::SyncObserver;
using boundary::CloudTransport;
using boundary::DemoProgress;
using boundary::DraftBases;
using boundary::ImageCodec;
using boundary::ImportPlatform;
using boundary::LargeImagesObserver;
using boundary::PublicCheck;
using boundary::PublishObserver;
using boundary::SettingsReader;
using boundary::SyncPlaces;
using boundary::WebAddObserver;
using boundary::WebTransport;

// The slot and name of each service; the generated calls give one per service.
template <class T>
struct Service;

}  // namespace quillex::boundary::services
