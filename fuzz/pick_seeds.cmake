# Copies the files of FROM matching PATTERN, with their sub-folders, into a fresh TO.
file(REMOVE_RECURSE ${TO})
file(MAKE_DIRECTORY ${TO})
file(COPY ${FROM}/ DESTINATION ${TO} FILES_MATCHING PATTERN ${PATTERN})
