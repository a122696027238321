# Read by ctest after the test programs' lists. ctest starts the tests of higher COST
# first; a new build folder has no timings of its own yet, so without this the longest
# tests start last and run almost alone at the end of the suite, on cores the rest have
# left idle. Only the long window tests are named here; the long script tests (soak,
# virtual device, package) carry their COST where they are added.
# A parameterised test's name carries its parameter as GoogleTest prints it.
foreach(index 0 1 2 3)
  math(EXPR part "${index} + 1")
  set_tests_properties(
    "Rounds/WindowStorm.ConnectTrafficAndEveryWayOfClosingLeaveNothingBehind/Part${part}Of4  # GetParam() = ${index}"
    PROPERTIES COST 100)
endforeach()
# A mebibyte each way through a real ser2net: long under the sanitizers.
set_tests_properties("Ser2net.MebibyteEachWayArrivesExact" PROPERTIES COST 60)
# The transfers against lrzsz: a table of sizes and protocols each way, a mebibyte among
# them. lrzsz lingers a second or more at the end of each transfer, so the table takes
# minutes on a busy machine whatever the build.
set_tests_properties(Lrzsz.WeSendLrzszReceivesEveryProtocolAndSize Lrzsz.LrzszSendsWeReceiveEveryProtocolAndSize
                     PROPERTIES COST 60 TIMEOUT 900)
# Our cancel against lrzsz's input flush, on a line that delivers in pieces, twenty-four
# times in real time: the rest of the suite beside it decided some tries (a cancel sent
# as the port closes came too late for lrzsz), so it runs alone, about half a minute.
set_tests_properties(Lrzsz.OurCancelStopsTheFarSideEveryTimeOnALineThatDeliversInPieces PROPERTIES RUN_SERIAL TRUE)
