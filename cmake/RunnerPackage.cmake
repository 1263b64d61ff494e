# `cmake --install` provides the runner to other programs of the product as
# the package QorRunner: find_package(QorRunner), then link QorRunner::runner
# and call runner_discover_tests(); builds without CMake ask pkg-config for
# qor-runner.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(QOR_RUNNER_VERSION 0.1.0)
set(QOR_RUNNER_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QorRunner)

# The headers a program needs to declare and run its tests are those at the
# top of runner/; its folders are the runner's own.
file(GLOB QOR_RUNNER_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/runner/*.hpp)
target_sources(runner PUBLIC
  FILE_SET HEADERS
  BASE_DIRS ${PROJECT_SOURCE_DIR}
  FILES ${QOR_RUNNER_PUBLIC_HEADERS})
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

# The pkg-config file finds the installed tree from its own place, so the
# prefix may move. Boost.Stacktrace is named by the file CMake found.
file(RELATIVE_PATH QOR_RUNNER_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QOR_RUNNER_PC_TO_PREFIX "${QOR_RUNNER_PC_TO_PREFIX}")
list(TRANSFORM CMAKE_DL_LIBS PREPEND -l OUTPUT_VARIABLE dl_flags)
list(JOIN dl_flags " " QOR_RUNNER_PC_DL_LIBS)
configure_file(${PROJECT_SOURCE_DIR}/cmake/qor-runner.pc.in
  ${PROJECT_BINARY_DIR}/qor-runner.pc.in @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/qor-runner.pc
  INPUT ${PROJECT_BINARY_DIR}/qor-runner.pc.in)
install(FILES ${PROJECT_BINARY_DIR}/qor-runner.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
