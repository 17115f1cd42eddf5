# The PDU commands of the host program, run as a user runs them: exit code and exact output.
# cmake -DTOOL=<tdconnect> -P pdu_cases.cmake
if(NOT TOOL)
  message(FATAL_ERROR "pass -DTOOL=<path of the tdconnect program>")
endif()
set(failures 0)

# run(<name> <expected exit code> <expected stdout> <arguments...>)
function(run name want_rc want_out)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc STREQUAL want_rc OR NOT out STREQUAL want_out)
    message(SEND_ERROR "${name}: exit ${rc} (want ${want_rc})\n--- got:\n${out}--- want:\n"
                       "${want_out}--- stderr:\n${err}")
  endif()
  set(last_out "${out}" PARENT_SCOPE)
endfunction()

# The codec's worked example: one part, its AT+CMGS length, a blank, the PDU.
run(encode_single 0 "15 03916831110005812143F50008000400410042\n"
    pdu encode --smsc 8613 --to 12345 AB)
run(encode_single_json 0
    "{\"parts\":[{\"length\":15,\"pdu\":\"03916831110005812143F50008000400410042\"}]}\n"
    pdu encode --json --smsc 8613 --to 12345 AB)
# An even number takes no fill digit; a leading "+" is dropped.
run(encode_plus_even 0 "14 039168311100048121430008000400410042\n"
    pdu encode --smsc +8613 --to 1234 AB)

# 61 characters: two parts, first octet 51, the concatenation header with one reference.
string(REPEAT "A" 61 text61)
string(REPEAT "0041" 60 data60)
execute_process(COMMAND ${TOOL} pdu encode --smsc 8613 --to 1234 ${text61}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out)
set(head "039168315100048121430008")
if(NOT rc EQUAL 0 OR NOT out MATCHES
   "^136 ${head}007E050003([0-9A-F][0-9A-F])0201${data60}\n18 ${head}0008050003([0-9A-F][0-9A-F])02020041\n$")
  message(SEND_ERROR "encode_two_parts: exit ${rc}, got:\n${out}")
elseif(NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2)
  message(SEND_ERROR "encode_two_parts: the parts carry references ${CMAKE_MATCH_1} and ${CMAKE_MATCH_2}")
endif()

# A GSM 7-bit DELIVER as a modem prints it: SMSC +8613800100500, sender +8613912345678.
set(deliver7 "0891683108100005F0040D91683119325476F8000062122201000023")
run(decode_7bit 0 "From: 8613912345678\nText: hellohello\n"
    pdu decode ${deliver7}0AE8329BFD4697D9EC37)
run(decode_7bit_json 0 "{\"from\":\"8613912345678\",\"text\":\"hello\",\"complete\":true}\n"
    pdu decode --json ${deliver7}05E8329BFD06)

# The program's own DELIVER builder, read back by the component's decoder (UCS2, Chinese).
run(deliver_build 0 "0891683108100005F0040D91683119325476F80008622122010000230A4F60597D002C00410042\n"
    pdu deliver --smsc +8613800100500 --from +8613912345678 "你好,AB")
string(STRIP "${last_out}" built)
run(deliver_roundtrip 0 "From: 8613912345678\nText: 你好,AB\n" pdu decode ${built})
run(deliver_json 0 "{\"pdu\":\"${built}\"}\n"
    pdu deliver --json --smsc +8613800100500 --from +8613912345678 "你好,AB")

# Refused input: exit codes a script can rely on.
run(encode_without_to 2 "" pdu encode --smsc 8613 AB)
run(deliver_letters_in_number 2 "" pdu deliver --from 12A4 hi)
run(unknown_option 2 "" pdu decode --bogus 00)
# A component that cannot be loaded is a setup failure, said on stderr.
run(missing_library 3 "" pdu decode --library ${CMAKE_CURRENT_LIST_DIR}/no-such-library.so 00)
