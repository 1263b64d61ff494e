# `cmake --install` provides the runner to other programs of the product as
# the package QorRunner: find_package(QorRunner), then link QorRunner::runner
# and call runner_discover_tests().
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(QOR_RUNNER_VERSION 0.1.0)
set(QOR_RUNNER_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QorRunner)

# The headers a program needs to declare and run its tests; the rest of
# runner/ is the runner's own.
target_sources(runner PUBLIC
  FILE_SET HEADERS
  BASE_DIRS ${PROJECT_SOURCE_DIR}
  FILES
    ${PROJECT_SOURCE_DIR}/runner/abort.hpp
    ${PROJECT_SOURCE_DIR}/runner/capture.hpp
    ${PROJECT_SOURCE_DIR}/runner/not_timed.hpp
    ${PROJECT_SOURCE_DIR}/runner/registry.hpp
    ${PROJECT_SOURCE_DIR}/runner/run_registry.hpp
    ${PROJECT_SOURCE_DIR}/runner/source_location.hpp
    ${PROJECT_SOURCE_DIR}/runner/stop_handlers.hpp
    ${PROJECT_SOURCE_DIR}/runner/test.hpp
)
target_compile_features(runner PUBLIC cxx_std_20)
# Installed as libqor_runner.a, imported as QorRunner::runner.
set_target_properties(runner PROPERTIES OUTPUT_NAME qor_runner EXPORT_NAME runner)

install(TARGETS runner EXPORT QorRunnerTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT QorRunnerTargets NAMESPACE QorRunner:: DESTINATION ${QOR_RUNNER_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QorRunnerConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QorRunnerConfig.cmake
  INSTALL_DESTINATION ${QOR_RUNNER_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QorRunnerConfigVersion.cmake
  VERSION ${QOR_RUNNER_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/QorRunnerConfig.cmake
  ${PROJECT_BINARY_DIR}/QorRunnerConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/RunnerDiscoverTests.cmake
  ${PROJECT_SOURCE_DIR}/cmake/RunnerAddTests.cmake
  DESTINATION ${QOR_RUNNER_CMAKE_DIR})
