#pragma once

// The fixture of tests of account objects against the local account service over HTTPS and a real keyring,
// on virtual time: a service allowing `device_limit` devices, the settings that point at it, and devices.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "QuillexCore/testing/account_service_peer.hpp"
#include "QuillexCore/testing/secret_service.hpp"

namespace quillex::app {

class AccountServiceTest : public ::testing::Test {
 protected:
  explicit AccountServiceTest(int device_limit) : service{{"--device-limit", std::to_string(device_limit)}} {}

  void SetUp() override {
    phrases::use_locale({});
    ASSERT_TRUE(keyring.ready()) << keyring.failure();
    ASSERT_TRUE(service.ready()) << service.failure();
    defaults->set_text("cloudURL", service.base_url());
    defaults->set_text("cloudAuthority", service.authority_file().string());
  }

  std::shared_ptr<CloudSync> device(const std::string& id) {
    return std::make_shared<CloudSync>(CloudSync::Setup{id, scheduler->scheduling(), defaults, "Desk of Ann"});
  }

  core_services::testing::SecretServicePeer keyring;
  core_services::testing::AccountServicePeer service;
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<core_services::MemoryPreferences> defaults = std::make_shared<core_services::MemoryPreferences>();
};

}  // namespace quillex::app
