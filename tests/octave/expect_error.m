function expect_error(code, expected, identifier)
% EXPECT_ERROR  Evaluates code in the caller and checks that it raises exactly the expected message,
% and, when identifier is given, with that identifier. An empty expected checks the identifier only.
% Octave puts "tarnel: " before a MEX error; MATLAB does not. Either form is accepted.
  raised = true;
  try
    evalin('caller', code);
    raised = false;
  catch err
    message = err.message;
    if strncmp(message, 'tarnel: ', 8)
      message = message(9:end);
    end
    if ~isempty(expected) && ~strcmp(message, expected)
      error('expect_error:text', 'For %s\n  expected [%s]\n  got      [%s]', code, expected, message);
    end
    if nargin > 2 && ~strcmp(err.identifier, identifier)
      error('expect_error:identifier', 'For %s\n  expected the identifier [%s]\n  got      [%s] (%s)', ...
            code, identifier, err.identifier, message);
    end
  end
  if ~raised
    error('expect_error:none', 'For %s: expected the error [%s], but the code ran', code, expected);
  end
end
