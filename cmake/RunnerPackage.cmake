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

# The pkg-config file. pkg-config takes ${pcfiledir} as the directory it
# found the file in, without resolving a symbolic link (pkgconf 1.8 does
# not), so a prefix relative to it is wrong wherever the file is linked into
# another directory. The prefix is written in when installing, as `cmake
# --install --prefix` or CMAKE_INSTALL_PREFIX gives it, its spaces escaped as
# pkg-config escapes ${pcfiledir}; a tree moved since is found with
# `pkg-config --define-prefix`, which takes the prefix from the place of
# lib/pkgconfig. Boost.Stacktrace is named by the file CMake found.
list(TRANSFORM CMAKE_DL_LIBS PREPEND -l OUTPUT_VARIABLE dl_flags)
list(JOIN dl_flags " " QOR_RUNNER_PC_DL_LIBS)
# Configuring writes the prefix's placeholder back, for the installation.
set(QOR_RUNNER_PC_PREFIX @QOR_RUNNER_PC_PREFIX@)
configure_file(${PROJECT_SOURCE_DIR}/cmake/qor-runner.pc.in
  ${PROJECT_BINARY_DIR}/qor-runner.pc.in @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/qor-runner.pc.unprefixed
  INPUT ${PROJECT_BINARY_DIR}/qor-runner.pc.in)
install(CODE "
  string(REPLACE \" \" [[\\ ]] QOR_RUNNER_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file([[${PROJECT_BINARY_DIR}/qor-runner.pc.unprefixed]]
    [[${PROJECT_BINARY_DIR}/pkgconfig/qor-runner.pc]] @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/qor-runner.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
